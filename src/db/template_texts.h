// The built-in clause templates: the rows the catalogue seed stores in a new file and the
// migrations add to older files that lack them. Constant data, safe to read from any thread.
#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace brindlemar {

struct BuiltinTemplate {
  std::string_view id;
  std::string_view name;
  std::string_view description;
  std::string_view type;
  std::string_view default_terms;
  std::string_view required_fields;
  std::string_view trust_type;
  std::string_view category;
  // Per-state replacements of `default_terms` (JSON object text); absent means NULL.
  std::optional<std::string_view> state_variations;
};

// The 25 rows in seeding order.
std::span<const BuiltinTemplate> builtin_templates();

// The row with this id, or nullptr.
const BuiltinTemplate* find_builtin_template(std::string_view id);

}  // namespace brindlemar
