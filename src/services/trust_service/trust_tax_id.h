// A trust's tax identifier: the member "tax_id" of its settings object, stored encrypted
// whenever a session key is loaded. Writes rewrite the whole object as compact JSON with
// sorted keys; they change neither `updated_at` nor the terms.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include "db/database.h"

namespace brindlemar {

std::expected<std::optional<std::string>, std::string> get_trust_tax_id(Database& db, std::string trust_id);
std::expected<void, std::string> set_trust_tax_id(Database& db, std::string trust_id, std::string tax_id);
std::expected<void, std::string> clear_trust_tax_id(Database& db, std::string trust_id);

}  // namespace brindlemar
