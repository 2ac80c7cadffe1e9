// The commands on a trust's terms text: generating the raw and the filled terms, storing a
// terms text and recording whether the terms have been notarized. Each takes the database lock
// for its whole run.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "db/database.h"

namespace brindlemar {

// The raw terms as the clauses assemble them, placeholders left in; nothing is stored.
std::expected<std::string, std::string> generate_terms_command(Database& db, std::string trust_id);

// The filled terms (filled_terms.h) with personal values masked (never decrypted, whatever the
// export switch says); nothing is stored.
std::expected<std::string, std::string> generate_terms_preview_command(Database& db, std::string trust_id);

// Stores the text unchanged with a new `updated_at`, known as assembled when it is what the
// clauses assemble to now and as the user's otherwise (terms_origin.h). An id that names no trust
// changes nothing and succeeds.
std::expected<void, std::string> update_trust_terms(Database& db, std::string trust_id, std::string terms);

// True when the stored terms hold hand edits that the clauses no longer match, so the terms tab
// offers to rebuild them; false for terms the clauses assembled, for none and for a trust whose
// clauses cannot be assembled.
std::expected<bool, std::string> terms_have_hand_edits(Database& db, std::string trust_id);

// Assembles the terms from the clauses and stores them in place of the stored ones, hand edits
// included (the user asked for it); the stored text is the answer. A failed assembly stores
// nothing and is the answer.
std::expected<std::string, std::string> rebuild_trust_terms(Database& db, std::string trust_id);

// Stores the flag as 1 or 0 with a new `updated_at`; an unknown id succeeds without a change.
std::expected<void, std::string> update_trust_terms_notarized(Database& db, std::string trust_id, bool notarized);

}  // namespace brindlemar
