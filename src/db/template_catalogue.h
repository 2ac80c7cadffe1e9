// The built-in clause-template catalogue: seeding an empty `templates` table, and the insert of
// chosen built-in rows that migrations use for older files. Runs on the connection of the
// opening, which holds the database lock.
#pragma once

#include <expected>
#include <span>
#include <string>
#include <string_view>

struct sqlite3;

namespace brindlemar {

// Stores all 25 built-in rows in one statement when the catalogue is empty (or cannot be
// counted). Never fails: a failed seed leaves the catalogue as it was.
void seed_templates(sqlite3* conn);

// Which columns an insert of built-in rows names after `category`.
enum class StateVariationsColumn { Named, Omitted };

// Runs `insert_head` ("INSERT ... INTO templates (columns) VALUES") followed by one row of
// placeholders per id, bound from the built-in row of that id; all rows in one statement.
// The columns must be id, name, description, type, default_terms, required_fields, trust_type,
// category and, when Named, state_variations.
std::expected<int, std::string> insert_builtin_templates(sqlite3* conn, std::string_view insert_head,
                                                         std::span<const std::string_view> ids,
                                                         StateVariationsColumn state_variations);

}  // namespace brindlemar
