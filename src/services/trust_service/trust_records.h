// The rows of `trusts`: listing, loading, editing field by field and deleting a trust with
// everything that belongs to it. Command bodies take the database lock for their whole run;
// `load_trust` runs under its caller's lock.
//
// The trust service (src/services/trust_service): owns trusts, their parties, assets, documents,
// minutes, grantor versions and audit reads; uses db, encryption, models and base.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/database.h"
#include "db/statement.h"
#include "models/trust.h"

struct sqlite3;

namespace brindlemar {

// The thirteen columns every trust read selects, in `Trust` field order.
inline constexpr std::string_view kTrustColumns =
    "id, name, type, state, created_at, updated_at, established_date, effective_date, terms, is_draft, "
    "is_encrypted, trust_settings, COALESCE(terms_notarized, 0)";

// The current row of a trust SELECT. `terms_notarized` is the one column whose read never
// fails: a value that is no 32-bit integer leaves it absent.
std::expected<Trust, std::string> read_trust_row(const Statement& stmt);

// One trust by id ("Query returned no rows" when none has it).
std::expected<Trust, std::string> load_trust(sqlite3* conn, std::string_view trust_id);

// "UPDATE trusts SET updated_at = ?1 WHERE id = ?2", run at the end of every entity change.
std::expected<void, std::string> touch_trust(sqlite3* conn, std::string_view trust_id, std::string_view now);

std::expected<std::vector<Trust>, std::string> get_trusts(Database& db);
std::expected<Trust, std::string> get_trust(Database& db, std::string id);
std::expected<Trust, std::string> update_trust(Database& db, std::string id, std::optional<std::string> name,
                                               std::optional<std::string> trust_type, std::optional<std::string> state,
                                               std::optional<std::string> effective_date, std::optional<bool> is_draft);
std::expected<void, std::string> delete_trust(Database& db, std::string id);

}  // namespace brindlemar
