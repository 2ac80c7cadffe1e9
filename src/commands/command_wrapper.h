// The typed bridge between a request and a command body. A table row such as
//   {"update_trust", &run_command<&update_trust, TakesDb, Text<"id">, OptText<"name">>}
// decodes the arguments in order (the first failure is the reply and the body does not run),
// calls the body, and writes its result as the reply's JSON text. Bodies return
// std::expected<R, std::string>; their error text is the reply unchanged. No exception leaves
// a wrapper: one escaping a body becomes an error reply (and poisons a held database lock).
//
// The command layer (src/commands): command tables and argument adapters only; uses services,
// models, base and the platform's dialog interfaces, never SQL.
#pragma once

#include <cstdint>
#include <exception>
#include <expected>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "commands/command_args.h"
#include "commands/command_request.h"
#include "encryption/secret_text.h"
#include "models/json_text.h"

namespace brindlemar {

// Marks a reply of text that is already JSON (the body built it); it is sent as is.
struct JsonText {
  std::string text;
};

// Reply text that carries a secret (recovery codes): written into the reply at its final size and
// wiped with its holder.
struct SecretJsonText {
  std::string text;
  SecretJsonText() = default;
  SecretJsonText(SecretJsonText&& other) noexcept : text(std::move(other.text)) { wipe_text(other.text); }
  SecretJsonText(const SecretJsonText&) = delete;
  SecretJsonText& operator=(const SecretJsonText&) = delete;
  SecretJsonText& operator=(SecretJsonText&&) = delete;
  ~SecretJsonText() { wipe_text(text); }
};

struct TakesDb {};
struct NoDb {};
// The body's first argument is the application state itself (for its switches).
struct TakesState {};

// The export-reveal switch as it stands when the command starts; not an argument of the request.
struct Reveal {
  using type = bool;
  static std::expected<bool, std::string> decode(const AppState& state, const CommandRequest&) {
    return state.export_reveal.load();
  }
};

// --- reply writers, by result kind --------------------------------------------------------
inline void write_reply(std::string& out, bool value) { out.append(value ? "true" : "false"); }
inline void write_reply(std::string& out, std::uint32_t value) { write_json_uint(out, value); }
inline void write_reply(std::string& out, std::int64_t value) { write_json_int(out, value); }
inline void write_reply(std::string& out, std::int32_t value) { write_json_int(out, value); }
inline void write_reply(std::string& out, const std::string& value) { write_json_string(out, value); }
inline void write_reply(std::string& out, const std::optional<std::string>& value) {
  if (value) write_json_string(out, *value);
  else out.append("null");
}
inline void write_reply(std::string& out, const nlohmann::json& value) { write_json_value(out, value); }
inline void write_reply(std::string& out, const JsonText& value) { out.append(value.text); }
inline void write_reply(std::string& out, const SecretJsonText& value) {
  out.reserve(out.size() + value.text.size());
  out.append(value.text);
}

template <class T>
concept HasTextForm = requires(std::string& out, const T& value) { to_json_text(out, value); };

// Records, and lists of records (models/record_fields.h), write their own text form.
template <HasTextForm T>
void write_reply(std::string& out, const T& value) {
  to_json_text(out, value);
}

namespace detail {

inline void wipe_secret(std::string& text) { wipe_text(text); }
inline void wipe_secret(std::optional<std::string>& text) {
  if (text) wipe_text(*text);
}

std::string missing_db_text(std::string_view command);
std::string exception_text(std::string_view command, const char* what);

template <class... Adapters, std::size_t... I>
bool decode_all(const AppState& state, const CommandRequest& req,
                std::tuple<std::optional<typename Adapters::type>...>& values, std::string& failure,
                std::index_sequence<I...>) {
  bool ok = true;
  // Left to right, stopping at the first failure.
  ((ok = ok &&
         [&] {
           auto decoded = [&] {
             if constexpr (requires { Adapters::decode(state, req); }) return Adapters::decode(state, req);
             else return Adapters::decode(req);
           }();
           if (!decoded) {
             failure = std::move(decoded.error());
             return false;
           }
           std::get<I>(values).emplace(std::move(*decoded));
           // A short text is copied, not moved: the copy left behind is wiped too.
           if constexpr (requires { Adapters::kSecret; }) wipe_secret(*decoded);
           return true;
         }()),
   ...);
  return ok;
}

// The decoded secret arguments, wiped when the command ends (the body took them by move, which
// leaves a short text's bytes in place).
template <class... Adapters>
struct SecretArgumentsWipe {
  std::tuple<std::optional<typename Adapters::type>...>& values;
  explicit SecretArgumentsWipe(std::tuple<std::optional<typename Adapters::type>...>& wiped) : values(wiped) {}
  SecretArgumentsWipe(const SecretArgumentsWipe&) = delete;
  SecretArgumentsWipe& operator=(const SecretArgumentsWipe&) = delete;
  SecretArgumentsWipe(SecretArgumentsWipe&&) = delete;
  SecretArgumentsWipe& operator=(SecretArgumentsWipe&&) = delete;
  ~SecretArgumentsWipe() { wipe(std::index_sequence_for<Adapters...>{}); }

  template <std::size_t... I>
  void wipe(std::index_sequence<I...>) {
    (
        [&] {
          if constexpr (requires { Adapters::kSecret; })
            if (auto& value = std::get<I>(values)) wipe_secret(*value);
        }(),
        ...);
  }
};

template <class R>
Reply finish(std::expected<R, std::string>&& result) {
  if (!result) return Reply::failure(std::move(result.error()));
  std::string out;
  out.reserve(128);
  if constexpr (std::is_void_v<R>) out.append("null");
  else write_reply(out, *result);
  return Reply::success(std::move(out));
}

}  // namespace detail

template <auto Body, class DbUse, class... Adapters>
Reply run_command(const AppState& state, const CommandRequest& req) {
  try {
    Database* db = nullptr;
    if constexpr (std::is_same_v<DbUse, TakesDb>) {
      if (state.db == nullptr) return Reply::failure(detail::missing_db_text(req.name));
      db = state.db;
    }
    std::tuple<std::optional<typename Adapters::type>...> values;
    const detail::SecretArgumentsWipe<Adapters...> wipe_secrets{values};
    std::string failure;
    if (!detail::decode_all<Adapters...>(state, req, values, failure, std::index_sequence_for<Adapters...>{}))
      return Reply::failure(std::move(failure));
    return std::apply(
        [&](auto&... value) {
          if constexpr (std::is_same_v<DbUse, TakesDb>) return detail::finish(Body(*db, std::move(*value)...));
          else if constexpr (std::is_same_v<DbUse, TakesState>)
            return detail::finish(Body(state, std::move(*value)...));
          else return detail::finish(Body(std::move(*value)...));
        },
        values);
  } catch (const std::exception& e) {
    return Reply::failure(detail::exception_text(req.name, e.what()));
  } catch (...) {
    return Reply::failure(detail::exception_text(req.name, nullptr));
  }
}

using CommandHandler = Reply (*)(const AppState&, const CommandRequest&);

struct CommandEntry {
  std::string_view name;
  CommandHandler handler;
};

}  // namespace brindlemar
