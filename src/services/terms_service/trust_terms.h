// The commands on a trust's terms text: generating the raw and the filled terms, storing a
// terms text and recording whether the terms have been notarized. Each takes the database lock
// for its whole run.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "db/database.h"

namespace brindlemar {

// The raw terms, placeholders left in; nothing is stored.
std::expected<std::string, std::string> generate_terms_command(Database& db, std::string trust_id);

// The filled terms with personal values as stored (never decrypted, whatever the export switch
// says); nothing is stored.
std::expected<std::string, std::string> generate_terms_preview_command(Database& db, std::string trust_id);

// Stores the text unchanged with a new `updated_at`. An id that names no trust changes nothing
// and succeeds.
std::expected<void, std::string> update_trust_terms(Database& db, std::string trust_id, std::string terms);

// The same on a connection whose lock the caller holds.
std::expected<void, std::string> store_trust_terms(sqlite3* conn, std::string_view trust_id, std::string_view terms);

// Stores the flag as 1 or 0 with a new `updated_at`; an unknown id succeeds without a change.
std::expected<void, std::string> update_trust_terms_notarized(Database& db, std::string trust_id, bool notarized);

}  // namespace brindlemar
