/*
 * Hands the text to the shared parser and words its failure as one of two errors; depth is asked
 * about first, since a text nested too deeply may otherwise be well-formed.
 */
#include "lib/payload.h"

#include <fmt/format.h>

#include "models/json_parse.h"

namespace brindlemar {

std::expected<nlohmann::json, std::string> parse_json_limited(std::string_view text, int max_depth,
                                                              int enclosing_levels) {
  auto parsed = parse_json_with_limit(text, max_depth, enclosing_levels);
  if (parsed) return std::move(*parsed);
  if (parsed.error().too_deep) return std::unexpected(fmt::format("payload is nested more than {} levels deep", max_depth));
  return std::unexpected(fmt::format("invalid JSON: {}", parsed.error().message));
}

}  // namespace brindlemar
