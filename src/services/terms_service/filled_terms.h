// The filled terms of a trust: its document's raw terms (the stored terms as the user keeps
// them; the assembled terms for a trust that has none stored) with every placeholder that has a
// value replaced by it and every other one blanked with 21 underscores for filling in by hand.
// What the preview and the exports show. Only the raw text's own placeholders are filled or
// blanked; a value is placed as it stands. A placeholder never spans a line feed, so filling the
// joined parts of the assembled terms gives what filling each part and joining them gives.
//
// Reads only, on a connection whose database lock the caller holds (`conn` is that locked
// connection). `reveal` decides only whether personal values are placed decrypted or masked
// (personal_masks.h).
#pragma once

#include <expected>
#include <string>
#include <string_view>

struct sqlite3;

namespace brindlemar {

// The raw terms every document of the trust starts from: its stored terms, or, when it has none
// (NULL or only white space), the terms its clauses assemble to; with the stored text's read
// error or the assembly's error text ("Query returned no rows" for a trust without a clause
// configuration, the JSON reader's message, ...) otherwise.
std::expected<std::string, std::string> document_raw_terms(sqlite3* conn, std::string_view trust_id);

// The filled terms, or the first failure: document_raw_terms' error, else the placeholder
// values' database error.
std::expected<std::string, std::string> generate_filled_terms(sqlite3* conn, std::string_view trust_id, bool reveal);

}  // namespace brindlemar
