// Strict JSON parsing with a nesting limit, for every JSON text that comes from outside (the
// page's payloads, backup files): nlohmann's parser has no limit of its own, and a deeply nested
// text would otherwise exhaust the stack when the tree is walked.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace brindlemar {

// The nesting limit of every outside JSON text.
inline constexpr int kMaxJsonDepth = 128;

struct JsonParseError {
  bool too_deep = false;  // the text nests more than the limit allows
  std::string message;    // the parser's message, valid UTF-8; empty when too_deep
};

// Parses strict JSON (no comments, no trailing commas, valid UTF-8). `enclosing_levels` are
// allowed on top of `max_depth` (levels around the value the limit is meant for).
std::expected<nlohmann::json, JsonParseError> parse_json_with_limit(std::string_view text, int max_depth,
                                                                    int enclosing_levels = 0);

// The same parse with its failure as the readable text the page is answered with (never invalid
// UTF-8); a too-deep text's error names `max_depth` alone, without the enclosing levels.
std::expected<nlohmann::json, std::string> parse_json_limited(std::string_view text, int max_depth = kMaxJsonDepth,
                                                              int enclosing_levels = 0);

// The same parse for a text that may carry a secret (a request with a passphrase or a recovery
// code). nlohmann's lexer copies each token into buffers that it grows and frees without wiping,
// so the text is parsed inside an array between two strings of spaces longer than any token of
// the text: the first grows those buffers to their final size before the text's bytes enter
// them, the last overwrites every byte that the text's tokens left there. The caller wipes the
// strings of the value returned (encryption/secret_text.h). A text that does not parse is parsed
// once more on its own for the error message, which may quote it, as every parse error does.
std::expected<nlohmann::json, std::string> parse_secret_json_limited(std::string_view text,
                                                                     int max_depth = kMaxJsonDepth,
                                                                     int enclosing_levels = 0);

// Whether brackets outside strings nest deeper than `limit`: for valid JSON, the nesting of its
// values; invalid JSON is refused by a parser before it goes deeper than this counts.
bool json_nests_deeper_than(std::string_view text, int limit);

}  // namespace brindlemar
