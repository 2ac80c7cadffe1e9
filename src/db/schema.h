// The table definitions: the CREATE script of the base tables, run as one batch each time the
// database opens, and the batch of the amendment and terms-version tables that a migration runs.
// Every statement is CREATE TABLE IF NOT EXISTS, so running either on an existing file is a no-op.
#pragma once

#include <expected>
#include <span>
#include <string>
#include <string_view>

struct sqlite3;

namespace brindlemar {

// The 18 base tables. Columns that reached older files later (by the column additions at opening
// or by migrations) are not all here; see the opening and the migrations.
extern const std::string_view kBaseTablesScript;

// The four amendment and terms-version tables, without `is_included_in_terms` (a later migration
// adds it).
extern const std::string_view kAmendmentTablesScript;

// The indexes of the columns the reads filter and order by, each CREATE INDEX IF NOT EXISTS. Some
// are on the amendment tables, so they are made after the migrations, at every opening: a file
// written before they existed gets them then, its tables unchanged.
struct IndexDefinition {
  std::string_view table;
  std::string_view sql;
};
std::span<const IndexDefinition> index_definitions();

// Runs kBaseTablesScript; the first failing statement stops it and its error is returned.
std::expected<void, std::string> create_schema(sqlite3* conn);

// Makes each index whose table is present; the first failing statement stops it and its
// error is returned.
std::expected<void, std::string> create_indexes(sqlite3* conn);

}  // namespace brindlemar
