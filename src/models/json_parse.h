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

// Whether brackets outside strings nest deeper than `limit`: for valid JSON, the nesting of its
// values; invalid JSON is refused by a parser before it goes deeper than this counts.
bool json_nests_deeper_than(std::string_view text, int limit);

}  // namespace brindlemar
