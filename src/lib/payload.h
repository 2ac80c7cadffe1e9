// Parsing of the page's JSON with a nesting limit: nlohmann's parser has none, and a deeply
// nested payload would otherwise exhaust the stack.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "models/json_parse.h"

namespace brindlemar {

inline constexpr int kMaxPayloadDepth = kMaxJsonDepth;

// Parses strict JSON (no comments, no trailing commas, valid UTF-8). The error is a readable
// text; it never contains invalid UTF-8. `enclosing_levels` are levels around the value the
// limit is meant for (the request object around a payload): they are allowed on top of
// `max_depth`, and the error names `max_depth` alone.
std::expected<nlohmann::json, std::string> parse_json_limited(std::string_view text, int max_depth = kMaxPayloadDepth,
                                                              int enclosing_levels = 0);

}  // namespace brindlemar
