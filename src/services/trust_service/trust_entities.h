// The entities of a trust: listing all eight kinds at once, and creating, updating and deleting
// one entity of a kind chosen by its entity type key (entity_kinds.h). Personal fields are
// encrypted before every write and decrypted after every read (personal_fields.h).
//
// A change commits as one transaction: the row, a grantor's version snapshot, the trust's
// `updated_at`, the audit entry and the trust's rebuilt terms, or none of them. A rebuild that
// fails leaves the terms as they were and never fails the change, unless its failure ended the
// transaction.
#pragma once

#include <expected>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "db/database.h"
#include "models/trust.h"

namespace brindlemar {

std::expected<TrustEntities, std::string> get_entities(Database& db, std::string trust_id);

// The new entity's id.
std::expected<std::string, std::string> create_entity(Database& db, std::string entity_type, std::string trust_id,
                                                      std::string name, nlohmann::json data);

// The `id` argument unchanged.
std::expected<std::string, std::string> update_entity(Database& db, std::string entity_type, std::string id,
                                                      std::string trust_id, nlohmann::json data);

std::expected<void, std::string> delete_entity(Database& db, std::string entity_type, std::string id,
                                               std::string trust_id);

}  // namespace brindlemar
