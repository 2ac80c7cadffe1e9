// The filled terms of a trust: the parts of its raw terms, in the same order and with the same
// separators, with every placeholder that has a value replaced by it and every other one
// blanked with 21 underscores for filling in by hand. What the preview and the exports show.
// Only the clause texts' own placeholders are filled or blanked; a value is placed as it stands.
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

// The filled terms, or the first failure: the assembly's error text ("Query returned no rows"
// for a trust without a clause configuration, the JSON reader's message, ...), else the
// placeholder values' database error.
std::expected<std::string, std::string> generate_filled_terms(sqlite3* conn, std::string_view trust_id, bool reveal);

}  // namespace brindlemar
