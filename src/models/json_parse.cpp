#include "models/json_parse.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "models/json_text.h"

namespace brindlemar {

// A linear scan is much cheaper than checking from a parser callback, which also slows every
// value down.
bool json_nests_deeper_than(std::string_view text, int limit) {
  int depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return true;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return false;
}

std::expected<nlohmann::json, JsonParseError> parse_json_with_limit(std::string_view text, int max_depth,
                                                                    int enclosing_levels) {
  if (json_nests_deeper_than(text, max_depth + enclosing_levels)) return std::unexpected(JsonParseError{true, {}});
  try {
    return nlohmann::json::parse(text.begin(), text.end());
  } catch (const nlohmann::json::exception& e) {
    return std::unexpected(JsonParseError{false, sanitize_utf8(e.what())});
  }
}

std::expected<nlohmann::json, std::string> parse_json_limited(std::string_view text, int max_depth,
                                                              int enclosing_levels) {
  auto parsed = parse_json_with_limit(text, max_depth, enclosing_levels);
  if (parsed) return std::move(*parsed);
  if (parsed.error().too_deep)
    return std::unexpected(fmt::format("payload is nested more than {} levels deep", max_depth));
  return std::unexpected(fmt::format("invalid JSON: {}", parsed.error().message));
}

}  // namespace brindlemar
