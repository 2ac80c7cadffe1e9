#include "models/json_parse.h"

#include <fmt/format.h>

#include "models/json_text.h"

namespace brindlemar {

std::expected<nlohmann::json, std::string> parse_json_limited(std::string_view text, int max_depth,
                                                              int enclosing_levels) {
  bool too_deep = false;
  auto guard = [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json&) {
    using E = nlohmann::json::parse_event_t;
    if ((event == E::object_start || event == E::array_start) && depth >= max_depth + enclosing_levels)
      too_deep = true;
    return !too_deep;
  };
  try {
    nlohmann::json value = nlohmann::json::parse(text.begin(), text.end(), guard, /*allow_exceptions=*/true);
    if (too_deep || value.is_discarded())
      return std::unexpected(fmt::format("payload is nested more than {} levels deep", max_depth));
    return value;
  } catch (const nlohmann::json::exception& e) {
    if (too_deep) return std::unexpected(fmt::format("payload is nested more than {} levels deep", max_depth));
    return std::unexpected(sanitize_utf8(fmt::format("invalid JSON: {}", e.what())));
  }
}

}  // namespace brindlemar
