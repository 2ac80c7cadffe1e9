// Argument decoding for the command wrappers: one decoder per argument kind, with the exact
// failure texts the page sees. An argument descriptor names its key at compile time, e.g.
// `Text<"trustId">`, `OptU32<"limit">`.
#pragma once

#include <algorithm>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/command_request.h"

namespace brindlemar {

template <std::size_t N>
struct ArgKey {
  char chars[N]{};
  constexpr ArgKey(const char (&text)[N]) { std::copy_n(text, N, chars); }
  constexpr std::string_view view() const { return {chars, N - 1}; }
};

enum class ArgKind { Text, OptText, Bool, OptBool, U32, OptU32, TextList, OptTextList, Json };

namespace args {

// "invalid type: {}, expected {}" descriptions of a JSON value found in the payload.
std::string describe_value(const nlohmann::json& value);

// Decodes one argument; the error is the complete rejection text
// "invalid args `{key}` for command `{cmd}`: {reason}".
std::expected<std::string, std::string> text(const CommandRequest& req, std::string_view key);
std::expected<std::optional<std::string>, std::string> opt_text(const CommandRequest& req, std::string_view key);
// As `text` and `opt_text`, for a secret (see `Secret` below).
std::expected<std::string, std::string> secret_text(const CommandRequest& req, std::string_view key);
std::expected<std::optional<std::string>, std::string> opt_secret_text(const CommandRequest& req, std::string_view key);
std::expected<bool, std::string> boolean(const CommandRequest& req, std::string_view key);
std::expected<std::optional<bool>, std::string> opt_bool(const CommandRequest& req, std::string_view key);
std::expected<std::uint32_t, std::string> u32(const CommandRequest& req, std::string_view key);
std::expected<std::optional<std::uint32_t>, std::string> opt_u32(const CommandRequest& req, std::string_view key);
std::expected<std::vector<std::string>, std::string> text_list(const CommandRequest& req, std::string_view key);
std::expected<std::optional<std::vector<std::string>>, std::string> opt_text_list(const CommandRequest& req,
                                                                                  std::string_view key);
std::expected<nlohmann::json, std::string> json(const CommandRequest& req, std::string_view key);

}  // namespace args

template <ArgKey K>
struct Text {
  using type = std::string;
  static auto decode(const CommandRequest& r) { return args::text(r, K.view()); }
};
// A text that carries a secret (a passphrase, a recovery code): decoded as `Text`; the wrapper
// wipes every buffer that held it once the body has returned, whichever way.
template <ArgKey K>
struct Secret {
  using type = std::string;
  static constexpr bool kSecret = true;
  static auto decode(const CommandRequest& r) { return args::secret_text(r, K.view()); }
};
template <ArgKey K>
struct OptSecret {
  using type = std::optional<std::string>;
  static constexpr bool kSecret = true;
  static auto decode(const CommandRequest& r) { return args::opt_secret_text(r, K.view()); }
};
template <ArgKey K>
struct OptText {
  using type = std::optional<std::string>;
  static auto decode(const CommandRequest& r) { return args::opt_text(r, K.view()); }
};
template <ArgKey K>
struct Bool {
  using type = bool;
  static auto decode(const CommandRequest& r) { return args::boolean(r, K.view()); }
};
template <ArgKey K>
struct OptBool {
  using type = std::optional<bool>;
  static auto decode(const CommandRequest& r) { return args::opt_bool(r, K.view()); }
};
template <ArgKey K>
struct U32 {
  using type = std::uint32_t;
  static auto decode(const CommandRequest& r) { return args::u32(r, K.view()); }
};
template <ArgKey K>
struct OptU32 {
  using type = std::optional<std::uint32_t>;
  static auto decode(const CommandRequest& r) { return args::opt_u32(r, K.view()); }
};
template <ArgKey K>
struct TextList {
  using type = std::vector<std::string>;
  static auto decode(const CommandRequest& r) { return args::text_list(r, K.view()); }
};
template <ArgKey K>
struct OptTextList {
  using type = std::optional<std::vector<std::string>>;
  static auto decode(const CommandRequest& r) { return args::opt_text_list(r, K.view()); }
};
template <ArgKey K>
struct Json {
  using type = nlohmann::json;
  static auto decode(const CommandRequest& r) { return args::json(r, K.view()); }
};

}  // namespace brindlemar
