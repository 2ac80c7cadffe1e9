// Parsing of the page's JSON with a nesting limit: nlohmann's parser has none, and a deeply
// nested payload would otherwise exhaust the stack.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace brindlemar {

inline constexpr int kMaxPayloadDepth = 128;

// Parses strict JSON (no comments, no trailing commas, valid UTF-8). The error is a readable
// text; it never contains invalid UTF-8.
std::expected<nlohmann::json, std::string> parse_json_limited(std::string_view text, int max_depth = kMaxPayloadDepth);

}  // namespace brindlemar
