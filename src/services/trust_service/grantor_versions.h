// A grantor's numbered history: a snapshot copies the grantor's details as stored (encrypted
// or plain) into `grantor_versions` under the next number; only the listing decrypts.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "db/database.h"
#include "models/people.h"

struct sqlite3;

namespace brindlemar {

// Under the caller's lock. The trust id serves only the audit entry.
std::expected<GrantorVersion, std::string> snapshot_grantor_version(sqlite3* conn, std::string_view grantor_id,
                                                                    std::string_view trust_id);

std::expected<GrantorVersion, std::string> create_grantor_version(Database& db, std::string grantor_id);
std::expected<std::vector<GrantorVersion>, std::string> get_grantor_versions(Database& db, std::string grantor_id,
                                                                             std::string entity_type);
std::expected<GrantorVersion, std::string> restore_grantor_version(Database& db, std::string version_id);

}  // namespace brindlemar
