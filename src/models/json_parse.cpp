#include "models/json_parse.h"

#include "models/json_text.h"

namespace brindlemar {

namespace {

// Whether brackets outside strings nest deeper than `limit`. For valid JSON this is the
// nesting of its values; for invalid JSON the parser stops at the first error, never deeper
// than what is counted here. A linear scan is much cheaper than checking from a parser
// callback, which also slows every value down.
bool nests_deeper_than(std::string_view text, int limit) {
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

}  // namespace

std::expected<nlohmann::json, JsonParseError> parse_json_with_limit(std::string_view text, int max_depth,
                                                                    int enclosing_levels) {
  if (nests_deeper_than(text, max_depth + enclosing_levels)) return std::unexpected(JsonParseError{true, {}});
  try {
    return nlohmann::json::parse(text.begin(), text.end());
  } catch (const nlohmann::json::exception& e) {
    return std::unexpected(JsonParseError{false, sanitize_utf8(e.what())});
  }
}

}  // namespace brindlemar
