// Creation of a trust: its row, its first clause configuration chosen from the template
// catalogue by the trust type, and the audit entry.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db/database.h"
#include "models/trust.h"

namespace brindlemar {

// (template id, category) of the catalogue, ordered by category and then id.
using TemplateCatalogue = std::vector<std::pair<std::string, std::string>>;

// The default clause configuration of a trust type as compact JSON text: every template of the
// six default categories (in their fixed order) that the type does not leave out, numbered from
// 1, only the "core" ones included; a single "core_id" entry when none qualifies.
std::string default_clause_config(std::string_view trust_type, const TemplateCatalogue& catalogue);

std::expected<Trust, std::string> create_trust(Database& db, std::string name, std::string trust_type,
                                               std::optional<std::string> state,
                                               std::optional<std::string> effective_date);

}  // namespace brindlemar
