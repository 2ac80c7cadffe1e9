// A trust's amendments: creating one, listing them newest first, reading one with its clauses
// and signatures, changing its status, counting and deleting them. The operations on a
// connection run under their caller's database lock; the command bodies below take the lock
// themselves and hold it until their result is built. Nothing here writes an audit entry; only
// the deletion touches the trust's stored terms, rebuilding them as a change of the clauses does
// (terms_regeneration.h).
#pragma once

#include <cstdint>
#include <expected>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/database.h"
#include "models/amendment.h"

struct sqlite3;

namespace brindlemar {

// The trust of an amendment, or of one of its clauses; nothing for an unknown id or a failed
// read.
std::optional<std::string> trust_of_amendment(sqlite3* conn, std::string_view amendment_id);
std::optional<std::string> trust_of_amendment_clause(sqlite3* conn, std::string_view clause_id);

// A new "draft" amendment, built from the values written rather than read back. An unknown
// trust fails with "FOREIGN KEY constraint failed" and stores nothing.
std::expected<Amendment, std::string> insert_amendment(sqlite3* conn, std::string_view trust_id, std::string_view name,
                                                       const std::optional<std::string>& description,
                                                       const std::optional<std::string>& effective_date);

// Newest first by `created_at`; the first row that cannot be read fails the whole list.
std::expected<std::vector<Amendment>, std::string> list_amendments(sqlite3* conn, std::string_view trust_id);

// {"amendment":{...},"clauses":[...],"signatures":[...]}. A missing amendment is "Query returned
// no rows"; a clause or signature row that cannot be read is left out, and a failure while
// stepping ends that list with the rows read so far.
std::expected<nlohmann::json, std::string> load_amendment_detail(sqlite3* conn, std::string_view amendment_id);

// The clauses, the signatures, then the amendment row. The caller runs this inside one
// transaction, so a failure part way leaves all three in place.
std::expected<void, std::string> delete_amendment_rows(sqlite3* conn, std::string_view amendment_id);

// Stores any status text as given, with `updated_at` the time of the change.
std::expected<void, std::string> set_amendment_status(sqlite3* conn, std::string_view amendment_id,
                                                      std::string_view status);

std::expected<std::int32_t, std::string> count_amendments(sqlite3* conn, std::string_view trust_id);

// Command bodies.
std::expected<nlohmann::json, std::string> create_amendment(Database& db, std::string trust_id, std::string name,
                                                            std::optional<std::string> description,
                                                            std::optional<std::string> effective_date);
// The list in its text form, declaration key order ("[]" for none).
std::expected<std::string, std::string> get_amendments(Database& db, std::string trust_id);
// The detail as compact JSON text, keys sorted at every level.
std::expected<std::string, std::string> get_amendment_detail(Database& db, std::string amendment_id);
std::expected<void, std::string> delete_amendment(Database& db, std::string amendment_id);
std::expected<void, std::string> update_amendment_status(Database& db, std::string amendment_id, std::string status);
std::expected<std::int32_t, std::string> get_amendment_count(Database& db, std::string trust_id);

}  // namespace brindlemar
