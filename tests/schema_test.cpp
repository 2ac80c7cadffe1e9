// The schema of a new database file: exactly its tables and columns, and the constraints that
// SQLite enforces on them.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "db/statement.h"
#include "support/sqlite_file.h"
#include "support/test_db.h"

namespace brindlemar::testing {
namespace {

// Stands for a column without a DEFAULT clause. A default that exists is given as the SQL text of
// its expression, so a text default keeps its quotes: "'all'", not "all".
constexpr std::optional<std::string> kNull = std::nullopt;

// One table as SQLite should report it. The column fields are the name, declared type, NOT NULL
// flag, default and place in the primary key, where 0 means not part of the key and
// asset_beneficiaries numbers its two key columns 1 and 2. A TEXT primary key shows NOT NULL as 0
// unless the column declares it, because SQLite does not imply it for such keys.
struct ExpectedTable {
  std::string name;
  // In table order, which the comparison checks too. An added column belongs where SQLite puts it,
  // at the end: in assets, address to zip follow updated_at.
  std::vector<ColumnInfo> columns;
  // Order is free here, since the test sorts both sides. A column that merely holds an id without
  // a declared reference is left out, such as generated_from_amendment_id in terms_versions.
  std::vector<std::pair<std::string, std::string>> foreign_keys;  // column, parent table (always its id)
};

// A new file's tables as the opening leaves them (the CREATE script's columns, then the ones
// the column additions and migrations append).
const std::vector<ExpectedTable>& expected_tables() {
  // Built on the first call and shared by the tests, which read the table names from it as well as
  // the columns. A new table therefore has to be entered here before the table list, the column
  // check and the row totals take it into account.
  static const std::vector<ExpectedTable> tables = {
      {"trusts",
       {
           {"id", "TEXT", 0, kNull, 1},
           {"name", "TEXT", 1, kNull, 0},
           {"type", "TEXT", 1, kNull, 0},
           {"state", "TEXT", 0, kNull, 0},
           {"created_at", "TEXT", 1, kNull, 0},
           {"updated_at", "TEXT", 1, kNull, 0},
           {"established_date", "TEXT", 0, kNull, 0},
           {"effective_date", "TEXT", 0, kNull, 0},
           {"terms", "TEXT", 0, kNull, 0},
           {"is_draft", "INTEGER", 0, "1", 0},
           {"is_encrypted", "INTEGER", 0, "0", 0},
           {"auto_regenerate", "INTEGER", 0, "1", 0},
           {"trust_settings", "TEXT", 0, kNull, 0},
           {"terms_notarized", "INTEGER", 1, "0", 0},
           {"terms_assembled_digest", "TEXT", 0, kNull, 0},
       },
       {}},
      {"beneficiaries",
       {
           {"id", "TEXT", 0, kNull, 1},
           {"trust_id", "TEXT", 1, kNull, 0},
           {"name", "TEXT", 1, kNull, 0},
           {"relationship", "TEXT", 0, kNull, 0},
           {"date_of_birth", "TEXT", 0, kNull, 0},
           {"address", "TEXT", 0, kNull, 0},
           {"city", "TEXT", 0, kNull, 0},
           {"state", "TEXT", 0, kNull, 0},
           {"zip", "TEXT", 0, kNull, 0},
           {"email", "TEXT", 0, kNull, 0},
           {"phone", "TEXT", 0, kNull, 0},
           {"percentage", "REAL", 0, kNull, 0},
           {"is_primary", "INTEGER", 0, kNull, 0},
           {"conditions", "TEXT", 0, kNull, 0},
           {"created_at", "TEXT", 0, kNull, 0},
           {"updated_at", "TEXT", 0, kNull, 0},
       },
       {{"trust_id", "trusts"}}},
      {"trustees",
       {
           {"id", "TEXT", 0, kNull, 1},
           {"trust_id", "TEXT", 1, kNull, 0},
           {"name", "TEXT", 1, kNull, 0},
           {"role", "TEXT", 0, kNull, 0},
           {"date_of_birth", "TEXT", 0, kNull, 0},
           {"address", "TEXT", 0, kNull, 0},
           {"city", "TEXT", 0, kNull, 0},
           {"state", "TEXT", 0, kNull, 0},
           {"zip", "TEXT", 0, kNull, 0},
           {"email", "TEXT", 0, kNull, 0},
           {"phone", "TEXT", 0, kNull, 0},
           {"powers", "TEXT", 0, kNull, 0},
           {"compensation", "TEXT", 0, kNull, 0},
           {"successor_for", "TEXT", 0, kNull, 0},
           {"created_at", "TEXT", 0, kNull, 0},
           {"updated_at", "TEXT", 0, kNull, 0},
       },
       {{"trust_id", "trusts"}}},
      {"grantors",
       {
           {"id", "TEXT", 0, kNull, 1},
           {"trust_id", "TEXT", 1, kNull, 0},
           {"name", "TEXT", 1, kNull, 0},
           {"address", "TEXT", 0, kNull, 0},
           {"city", "TEXT", 0, kNull, 0},
           {"state", "TEXT", 0, kNull, 0},
           {"zip", "TEXT", 0, kNull, 0},
           {"email", "TEXT", 0, kNull, 0},
           {"phone", "TEXT", 0, kNull, 0},
           {"conditions", "TEXT", 0, kNull, 0},
           {"created_at", "TEXT", 0, kNull, 0},
           {"updated_at", "TEXT", 0, kNull, 0},
       },
       {{"trust_id", "trusts"}}},
      {"grantor_versions",
       {
           {"id", "TEXT", 0, kNull, 1},
           {"grantor_id", "TEXT", 1, kNull, 0},
           {"version", "INTEGER", 1, kNull, 0},
           {"name", "TEXT", 0, kNull, 0},
           {"address", "TEXT", 0, kNull, 0},
           {"city", "TEXT", 0, kNull, 0},
           {"state", "TEXT", 0, kNull, 0},
           {"zip", "TEXT", 0, kNull, 0},
           {"email", "TEXT", 0, kNull, 0},
           {"phone", "TEXT", 0, kNull, 0},
           {"conditions", "TEXT", 0, kNull, 0},
           {"created_at", "TEXT", 0, kNull, 0},
       },
       {{"grantor_id", "grantors"}}},
      {"representatives",
       {
           {"id", "TEXT", 0, kNull, 1},
           {"trust_id", "TEXT", 1, kNull, 0},
           {"name", "TEXT", 1, kNull, 0},
           {"role", "TEXT", 0, kNull, 0},
           {"phone", "TEXT", 0, kNull, 0},
           {"email", "TEXT", 0, kNull, 0},
           {"address", "TEXT", 0, kNull, 0},
           {"city", "TEXT", 0, kNull, 0},
           {"state", "TEXT", 0, kNull, 0},
           {"zip", "TEXT", 0, kNull, 0},
           {"authority", "TEXT", 0, kNull, 0},
           {"created_at", "TEXT", 0, kNull, 0},
           {"updated_at", "TEXT", 0, kNull, 0},
       },
       {{"trust_id", "trusts"}}},
      {"trust_protectors",
       {
           {"id", "TEXT", 0, kNull, 1},
           {"trust_id", "TEXT", 1, kNull, 0},
           {"name", "TEXT", 0, kNull, 0},
           {"role", "TEXT", 0, kNull, 0},
           {"phone", "TEXT", 0, kNull, 0},
           {"email", "TEXT", 0, kNull, 0},
           {"address", "TEXT", 0, kNull, 0},
           {"city", "TEXT", 0, kNull, 0},
           {"state", "TEXT", 0, kNull, 0},
           {"zip", "TEXT", 0, kNull, 0},
           {"contact", "TEXT", 0, kNull, 0},
           {"powers", "TEXT", 0, kNull, 0},
           {"conditions", "TEXT", 0, kNull, 0},
           {"created_at", "TEXT", 0, kNull, 0},
           {"updated_at", "TEXT", 0, kNull, 0},
       },
       {{"trust_id", "trusts"}}},
      {"assets",
       {
           {"id", "TEXT", 0, kNull, 1},
           {"trust_id", "TEXT", 1, kNull, 0},
           {"name", "TEXT", 1, kNull, 0},
           {"type", "TEXT", 1, kNull, 0},
           {"description", "TEXT", 0, kNull, 0},
           {"value", "REAL", 0, kNull, 0},
           {"account_number", "TEXT", 0, kNull, 0},
           {"institution", "TEXT", 0, kNull, 0},
           {"location", "TEXT", 0, kNull, 0},
           {"allocated_to", "TEXT", 0, kNull, 0},
           {"notes", "TEXT", 0, kNull, 0},
           {"created_at", "TEXT", 0, kNull, 0},
           {"updated_at", "TEXT", 0, kNull, 0},
           {"address", "TEXT", 0, kNull, 0},
           {"city", "TEXT", 0, kNull, 0},
           {"state", "TEXT", 0, kNull, 0},
           {"zip", "TEXT", 0, kNull, 0},
       },
       {{"trust_id", "trusts"}}},
      {"asset_beneficiaries",
       {
           {"asset_id", "TEXT", 1, kNull, 1},
           {"beneficiary_id", "TEXT", 1, kNull, 2},
           {"trust_id", "TEXT", 1, kNull, 0},
       },
       {{"asset_id", "assets"}, {"beneficiary_id", "beneficiaries"}, {"trust_id", "trusts"}}},
      {"documents",
       {
           {"id", "TEXT", 0, kNull, 1},
           {"trust_id", "TEXT", 1, kNull, 0},
           {"name", "TEXT", 1, kNull, 0},
           {"type", "TEXT", 1, kNull, 0},
           {"file_path", "TEXT", 0, kNull, 0},
           {"file_hash", "TEXT", 0, kNull, 0},
           {"is_notarized", "INTEGER", 0, kNull, 0},
           {"notarization_date", "TEXT", 0, kNull, 0},
           {"notarization_doc", "TEXT", 0, kNull, 0},
           {"created_at", "TEXT", 0, kNull, 0},
           {"updated_at", "TEXT", 0, kNull, 0},
       },
       {{"trust_id", "trusts"}}},
      {"meeting_minutes",
       {
           {"id", "TEXT", 0, kNull, 1},
           {"trust_id", "TEXT", 1, kNull, 0},
           {"name", "TEXT", 0, kNull, 0},
           {"meeting_date", "TEXT", 1, kNull, 0},
           {"meeting_time", "TEXT", 0, kNull, 0},
           {"meeting_type", "TEXT", 0, kNull, 0},
           {"location", "TEXT", 0, kNull, 0},
           {"attendees", "TEXT", 0, kNull, 0},
           {"agenda", "TEXT", 0, kNull, 0},
           {"discussion", "TEXT", 0, kNull, 0},
           {"decisions", "TEXT", 0, kNull, 0},
           {"votes_for", "INTEGER", 0, kNull, 0},
           {"votes_against", "INTEGER", 0, kNull, 0},
           {"votes_abstain", "INTEGER", 0, kNull, 0},
           {"action_items", "TEXT", 0, kNull, 0},
           {"next_meeting_date", "TEXT", 0, kNull, 0},
           {"conducted_by", "TEXT", 0, kNull, 0},
           {"notes", "TEXT", 0, kNull, 0},
           {"created_at", "TEXT", 0, kNull, 0},
           {"updated_at", "TEXT", 0, kNull, 0},
       },
       {{"trust_id", "trusts"}}},
      {"trust_clause_configs",
       {
           {"trust_id", "TEXT", 0, kNull, 1},
           {"clauses", "TEXT", 1, kNull, 0},
       },
       {{"trust_id", "trusts"}}},
      {"trust_clause_configs_temp",
       {
           {"id", "TEXT", 0, kNull, 1},
           {"trust_id", "TEXT", 1, kNull, 0},
           {"clauses", "TEXT", 1, kNull, 0},
           {"created_at", "TEXT", 1, kNull, 0},
       },
       {{"trust_id", "trusts"}}},
      {"templates",
       {
           {"id", "TEXT", 0, kNull, 1},
           {"name", "TEXT", 1, kNull, 0},
           {"description", "TEXT", 0, kNull, 0},
           {"type", "TEXT", 1, kNull, 0},
           {"default_terms", "TEXT", 0, kNull, 0},
           {"required_fields", "TEXT", 0, kNull, 0},
           {"clauses", "TEXT", 0, kNull, 0},
           {"is_premium", "INTEGER", 0, "0", 0},
           {"trust_type", "TEXT", 0, "'all'", 0},
           {"category", "TEXT", 0, kNull, 0},
           {"state_variations", "TEXT", 0, kNull, 0},
       },
       {}},
      {"audit_logs",
       {
           {"id", "TEXT", 0, kNull, 1},
           {"trust_id", "TEXT", 1, kNull, 0},
           {"action", "TEXT", 1, kNull, 0},
           {"entity_type", "TEXT", 1, kNull, 0},
           {"entity_id", "TEXT", 1, kNull, 0},
           {"details", "TEXT", 0, kNull, 0},
           {"timestamp", "TEXT", 1, kNull, 0},
       },
       {{"trust_id", "trusts"}}},
      {"settings",
       {
           {"key", "TEXT", 0, kNull, 1},
           {"value", "TEXT", 1, kNull, 0},
       },
       {}},
      {"schema_version",
       {
           {"version", "INTEGER", 0, kNull, 1},
           {"applied_at", "TEXT", 1, kNull, 0},
           {"description", "TEXT", 1, kNull, 0},
       },
       {}},
      {"recovery_codes",
       {
           {"hash", "TEXT", 0, kNull, 1},
           {"consumed", "INTEGER", 1, "0", 0},
       },
       {}},
      {"amendments",
       {
           {"id", "TEXT", 0, kNull, 1},
           {"trust_id", "TEXT", 1, kNull, 0},
           {"name", "TEXT", 1, kNull, 0},
           {"description", "TEXT", 0, kNull, 0},
           {"effective_date", "TEXT", 0, kNull, 0},
           {"status", "TEXT", 0, "'draft'", 0},
           {"created_at", "TEXT", 0, kNull, 0},
           {"updated_at", "TEXT", 0, kNull, 0},
       },
       {{"trust_id", "trusts"}}},
      {"amendment_clauses",
       {
           {"id", "TEXT", 0, kNull, 1},
           {"amendment_id", "TEXT", 1, kNull, 0},
           {"clause_id", "TEXT", 1, kNull, 0},
           {"action", "TEXT", 1, kNull, 0},
           {"original_text", "TEXT", 0, kNull, 0},
           {"new_text", "TEXT", 0, kNull, 0},
           {"created_at", "TEXT", 0, kNull, 0},
           {"is_included_in_terms", "INTEGER", 1, "0", 0},
       },
       {{"amendment_id", "amendments"}}},
      {"amendment_signatures",
       {
           {"id", "TEXT", 0, kNull, 1},
           {"amendment_id", "TEXT", 1, kNull, 0},
           {"signer_name", "TEXT", 1, kNull, 0},
           {"signer_type", "TEXT", 0, kNull, 0},
           {"signed_date", "TEXT", 0, kNull, 0},
           {"notes", "TEXT", 0, kNull, 0},
           {"created_at", "TEXT", 0, kNull, 0},
       },
       {{"amendment_id", "amendments"}}},
      {"terms_versions",
       {
           {"id", "TEXT", 0, kNull, 1},
           {"trust_id", "TEXT", 1, kNull, 0},
           {"version_number", "INTEGER", 1, kNull, 0},
           {"terms_text", "TEXT", 1, kNull, 0},
           {"generated_from_amendment_id", "TEXT", 0, kNull, 0},
           {"created_at", "TEXT", 0, kNull, 0},
       },
       {{"trust_id", "trusts"}}},
  };
  return tables;
}

// Names of the schema objects of one type ("table", "index", "view" or "trigger"). SQLite's
// default ordering compares bytes, as std::sort does on std::string, so the result can be compared
// directly with a sorted vector.
std::vector<std::string> names_of(sqlite3* conn, std::string_view type) {
  std::vector<std::string> names;
  for (const auto& row : query_rows(conn, "SELECT name FROM sqlite_master WHERE type = ? ORDER BY name", {type}))
    names.push_back(row[0].value_or(""));
  return names;
}

// Compares the whole list both ways, so an extra table fails as well as a missing one. Tables that
// SQLite makes for itself, such as sqlite_sequence for AUTOINCREMENT, would appear in
// sqlite_master and count as extra.
TEST(Schema, NewFileHasExactlyTheTwentyTwoTables) {
  TestApp app;
  // The guard is held to the end of the test because the raw connection is used through it. It is
  // declared after app, so it is released before app is destroyed; the other tests here follow the
  // same order.
  auto guard = app.db().lock();
  ASSERT_TRUE(guard);
  std::vector<std::string> expected;
  for (const auto& table : expected_tables()) expected.push_back(table.name);
  // expected_tables lists the tables in an order of its own, while names_of returns them by name.
  std::sort(expected.begin(), expected.end());
  // Guards the expected list itself: dropping a table from both the schema and the list would
  // otherwise pass unnoticed.
  EXPECT_EQ(expected.size(), 22u);
  EXPECT_EQ(names_of((*guard).conn(), "table"), expected);
  EXPECT_TRUE(names_of((*guard).conn(), "view").empty());
  EXPECT_TRUE(names_of((*guard).conn(), "trigger").empty());
  // The indexes SQLite makes for text primary keys, and the read indexes.
  std::vector<std::string> named;
  // SQLite names the indexes behind PRIMARY KEY and UNIQUE constraints sqlite_autoindex_ plus the
  // table and a number. They follow from the columns checked elsewhere, so only the indexes made
  // by name are kept.
  for (const auto& index : names_of((*guard).conn(), "index"))
    if (!index.starts_with("sqlite_autoindex_")) named.push_back(index);
  // The names must stay in sorted order, as names_of returns them. Each of these eighteen indexes
  // also has a query in the next test, so a new index needs an entry in both places.
  EXPECT_EQ(named, (std::vector<std::string>{
                       "amendment_clauses_by_amendment", "amendment_signatures_by_amendment", "amendments_by_trust",
                       "asset_beneficiaries_by_beneficiary", "asset_beneficiaries_by_trust", "assets_by_trust",
                       "audit_logs_by_time", "audit_logs_by_trust_and_time", "beneficiaries_by_trust",
                       "documents_by_trust", "grantor_versions_by_grantor", "grantors_by_trust",
                       "meeting_minutes_by_trust", "representatives_by_trust", "terms_versions_by_trust",
                       "trust_clause_configs_temp_by_trust", "trust_protectors_by_trust", "trustees_by_trust"}));
}

// The reads that filter by a trust, a parent or the time find their rows through an index, and
// the audit log comes newest first without sorting it whole: their cost follows what they
// return, not the size of the file.
TEST(Schema, TheReadsFindTheirRowsThroughAnIndex) {
  TestApp app;
  auto guard = app.db().lock();
  ASSERT_TRUE(guard);
  sqlite3* conn = (*guard).conn();
  // Each query is paired with the index it should use. The parameters stay unbound, which is
  // enough because EXPLAIN QUERY PLAN only prepares a plan and does not run the statement; for the
  // same reason the DELETE removes nothing.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"SELECT * FROM beneficiaries WHERE trust_id = ?1", "beneficiaries_by_trust"},
      {"SELECT * FROM trustees WHERE trust_id = ?1", "trustees_by_trust"},
      {"SELECT * FROM grantors WHERE trust_id = ?1", "grantors_by_trust"},
      {"SELECT * FROM representatives WHERE trust_id = ?1", "representatives_by_trust"},
      {"SELECT * FROM trust_protectors WHERE trust_id = ?1", "trust_protectors_by_trust"},
      {"SELECT * FROM assets WHERE trust_id = ?1", "assets_by_trust"},
      {"SELECT * FROM documents WHERE trust_id = ?1", "documents_by_trust"},
      {"SELECT * FROM meeting_minutes WHERE trust_id = ?1", "meeting_minutes_by_trust"},
      {"SELECT * FROM grantor_versions WHERE grantor_id = ?1 ORDER BY version DESC", "grantor_versions_by_grantor"},
      {"DELETE FROM asset_beneficiaries WHERE trust_id = ?1", "asset_beneficiaries_by_trust"},
      {"SELECT * FROM asset_beneficiaries WHERE beneficiary_id = ?1", "asset_beneficiaries_by_beneficiary"},
      {"SELECT * FROM audit_logs ORDER BY timestamp DESC LIMIT ?1", "audit_logs_by_time"},
      {"SELECT * FROM audit_logs WHERE trust_id = ?1 ORDER BY timestamp DESC LIMIT ?2", "audit_logs_by_trust_and_time"},
      {"SELECT clauses FROM trust_clause_configs_temp WHERE trust_id = ?1 ORDER BY created_at DESC LIMIT 1",
       "trust_clause_configs_temp_by_trust"},
      {"SELECT * FROM amendments WHERE trust_id = ?1", "amendments_by_trust"},
      {"SELECT * FROM amendment_clauses WHERE amendment_id = ?1", "amendment_clauses_by_amendment"},
      {"SELECT * FROM amendment_signatures WHERE amendment_id = ?1", "amendment_signatures_by_amendment"},
      {"SELECT * FROM terms_versions WHERE trust_id = ?1", "terms_versions_by_trust"},
  };
  for (const auto& [sql, index] : cases) {
    // A plan may have several rows, so they are joined into one text that is searched and also
    // shown when a check fails.
    std::string plan;
    // EXPLAIN QUERY PLAN returns id, parent, an unused column and detail; the readable text is the
    // last one.
    for (const auto& row : query_rows(conn, "EXPLAIN QUERY PLAN " + std::string(sql)))
      plan += row.back().value_or("") + "\n";
    // The search text starts at the word INDEX, so it matches both USING INDEX and USING COVERING
    // INDEX. It accepts a SCAN as well as a SEARCH, which the audit log query without a WHERE
    // needs: it walks audit_logs_by_time in order and stops at its LIMIT.
    EXPECT_NE(plan.find("INDEX " + std::string(index)), std::string::npos) << sql << "\n" << plan;
    // SQLite reports a separate sort as USE TEMP B-TREE FOR ORDER BY. Its absence shows that the
    // index also delivers the rows in the requested order, for example the created_at order of
    // trust_clause_configs_temp within one trust.
    EXPECT_EQ(plan.find("TEMP B-TREE"), std::string::npos) << sql << "\n" << plan;
  }
}

// Runs through the tables of the expected list only; that no other table exists is checked by
// NewFileHasExactlyTheTwentyTwoTables.
TEST(Schema, EveryTableHasItsColumnsAndForeignKeys) {
  TestApp app;
  auto guard = app.db().lock();
  ASSERT_TRUE(guard);
  sqlite3* conn = (*guard).conn();
  for (const auto& table : expected_tables()) {
    // One comparison covers names, types, NOT NULL flags, defaults, key places and column order,
    // so even a column that only moved fails here.
    EXPECT_EQ(table_info(conn, table.name), table.columns) << table.name;
    std::vector<std::pair<std::string, std::string>> foreign_keys;
    for (const auto& row :
         query_rows(conn, "SELECT \"from\", \"table\", \"to\", on_update, on_delete FROM pragma_foreign_key_list(?)",
                    {table.name})) {
      // SQLite gives NULL here when a reference names its parent table without a column, so this
      // also requires the id to be written out in the schema.
      EXPECT_EQ(row[2], "id") << table.name;
      // NO ACTION is what SQLite reports when no ON UPDATE or ON DELETE clause is given. A CASCADE
      // would delete children silently with their parent, which ParentsWithChildrenCannotBeDeleted
      // relies on not happening.
      EXPECT_EQ(row[3], "NO ACTION") << table.name;
      EXPECT_EQ(row[4], "NO ACTION") << table.name;
      foreign_keys.emplace_back(row[0].value_or(""), row[1].value_or(""));
    }
    std::sort(foreign_keys.begin(), foreign_keys.end());
    // A copy, because the list is shared and const and the sort works in place.
    auto expected = table.foreign_keys;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(foreign_keys, expected) << table.name;
  }
}

// One trust with one row of every kind, so each case below leaves exactly one reference dangling.
constexpr std::string_view kParents = R"sql(
INSERT INTO trusts (id, name, type, created_at, updated_at) VALUES ('t1', 'T', 'living', 'c', 'u');
INSERT INTO grantors (id, trust_id, name) VALUES ('g1', 't1', 'G');
INSERT INTO beneficiaries (id, trust_id, name) VALUES ('b1', 't1', 'B');
INSERT INTO assets (id, trust_id, name, type) VALUES ('a1', 't1', 'A', 'real_estate');
INSERT INTO amendments (id, trust_id, name) VALUES ('am1', 't1', 'Am');
)sql";

// SQLite's message names neither the table nor the column. The tests therefore have to make sure
// by their data that only the intended reference can be the one that fails.
constexpr std::string_view kForeignKeyFailedText = "FOREIGN KEY constraint failed";

// Foreign keys are enforced by SQLite only on a connection where they are switched on, so this
// test also shows that the opened connection has them on: without that, every insert below would
// succeed.
TEST(Schema, EveryReferenceToAMissingParentIsRefused) {
  TestApp app;
  auto guard = app.db().lock();
  ASSERT_TRUE(guard);
  sqlite3* conn = (*guard).conn();
  // The valid ids that the cases use beside 'nope' must exist. For asset_beneficiaries, with 'a1'
  // and 'b1' in place, an insert with the trust 'nope' can fail only for the trust.
  ASSERT_TRUE(execute_batch(conn, kParents));
  // The first text is the table whose rows are counted. Each insert fills in the columns declared
  // NOT NULL, since a missing one would be refused with a different error. asset_beneficiaries
  // comes three times, once for each of its references, with 'nope' moving from one column to the
  // next.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"beneficiaries", "INSERT INTO beneficiaries (id, trust_id, name) VALUES ('x', 'nope', 'n')"},
      {"trustees", "INSERT INTO trustees (id, trust_id, name) VALUES ('x', 'nope', 'n')"},
      {"grantors", "INSERT INTO grantors (id, trust_id, name) VALUES ('x', 'nope', 'n')"},
      {"grantor_versions", "INSERT INTO grantor_versions (id, grantor_id, version) VALUES ('x', 'nope', 1)"},
      {"representatives", "INSERT INTO representatives (id, trust_id, name) VALUES ('x', 'nope', 'n')"},
      {"trust_protectors", "INSERT INTO trust_protectors (id, trust_id) VALUES ('x', 'nope')"},
      {"assets", "INSERT INTO assets (id, trust_id, name, type) VALUES ('x', 'nope', 'n', 'other')"},
      {"asset_beneficiaries",
       "INSERT INTO asset_beneficiaries (asset_id, beneficiary_id, trust_id) VALUES ('nope', 'b1', 't1')"},
      {"asset_beneficiaries",
       "INSERT INTO asset_beneficiaries (asset_id, beneficiary_id, trust_id) VALUES ('a1', 'nope', 't1')"},
      {"asset_beneficiaries",
       "INSERT INTO asset_beneficiaries (asset_id, beneficiary_id, trust_id) VALUES ('a1', 'b1', 'nope')"},
      {"documents", "INSERT INTO documents (id, trust_id, name, type) VALUES ('x', 'nope', 'n', 'will')"},
      {"meeting_minutes", "INSERT INTO meeting_minutes (id, trust_id, meeting_date) VALUES ('x', 'nope', 'd')"},
      {"trust_clause_configs", "INSERT INTO trust_clause_configs (trust_id, clauses) VALUES ('nope', '[]')"},
      {"trust_clause_configs_temp",
       "INSERT INTO trust_clause_configs_temp (id, trust_id, clauses, created_at) VALUES ('x', 'nope', '[]', 'c')"},
      {"audit_logs",
       "INSERT INTO audit_logs (id, trust_id, action, entity_type, entity_id, timestamp) "
       "VALUES ('x', 'nope', 'create', 'asset', 'a1', 'ts')"},
      {"amendments", "INSERT INTO amendments (id, trust_id, name) VALUES ('x', 'nope', 'n')"},
      {"amendment_clauses",
       "INSERT INTO amendment_clauses (id, amendment_id, clause_id, action) VALUES ('x', 'nope', 'c', 'modify')"},
      {"amendment_signatures",
       "INSERT INTO amendment_signatures (id, amendment_id, signer_name) VALUES ('x', 'nope', 's')"},
      {"terms_versions",
       "INSERT INTO terms_versions (id, trust_id, version_number, terms_text) VALUES ('x', 'nope', 1, 't')"},
  };
  for (const auto& [table, sql] : cases) {
    const std::string count_sql = "SELECT COUNT(*) FROM " + std::string(table);
    // Read before the attempt, because the table need not be empty: kParents has already put one
    // row each into grantors, beneficiaries, assets and amendments.
    const auto before = query_value(conn, count_sql);
    auto inserted = execute_sql(conn, sql);
    ASSERT_FALSE(inserted) << sql;
    EXPECT_EQ(inserted.error(), kForeignKeyFailedText) << sql;
    // The extended code tells a foreign key failure from other constraint failures such as NOT
    // NULL. It describes the latest call on the connection, so it has to be read before the count
    // query below replaces it.
    EXPECT_EQ(sqlite3_extended_errcode(conn), SQLITE_CONSTRAINT_FOREIGNKEY) << sql;
    // The refused insert is undone as a whole, so the count is the one read before it.
    EXPECT_EQ(query_value(conn, count_sql), before) << sql;
  }
  // An update that points a row at a missing parent is refused the same way.
  auto updated = execute_sql(conn, "UPDATE grantors SET trust_id = 'nope' WHERE id = 'g1'");
  // The grantor g1 from kParents must exist for this to mean anything: an UPDATE that matches no
  // row changes nothing and would succeed.
  ASSERT_FALSE(updated);
  EXPECT_EQ(updated.error(), kForeignKeyFailedText);
}

// The other direction of the same rule: here the child row is valid, and it is the removal of its
// parent that must fail and leave both in place.
TEST(Schema, ParentsWithChildrenCannotBeDeleted) {
  TestApp app;
  auto guard = app.db().lock();
  ASSERT_TRUE(guard);
  sqlite3* conn = (*guard).conn();
  ASSERT_TRUE(execute_batch(conn, R"sql(
INSERT INTO trusts (id, name, type, created_at, updated_at) VALUES ('t1', 'T', 'living', 'c', 'u');
INSERT INTO beneficiaries (id, trust_id, name) VALUES ('b1', 't1', 'B');
INSERT INTO assets (id, trust_id, name, type) VALUES ('a1', 't1', 'A', 'other');
INSERT INTO grantors (id, trust_id, name) VALUES ('g1', 't1', 'G');
INSERT INTO amendments (id, trust_id, name) VALUES ('am1', 't1', 'Am');
)sql"));
  // The two statements of one case, run in this order inside a savepoint of their own.
  struct Case {
    std::string_view child;   // inserts the one child row
    std::string_view parent;  // deletes its parent
  };
  // The first nine cases delete the trust and the last five delete another parent. The
  // asset_beneficiaries row appears twice, since it must hold its beneficiary and its asset alike.
  // The child id 'c' can be reused because each case is rolled back.
  const Case cases[] = {
      {"INSERT INTO trustees (id, trust_id, name) VALUES ('c', 't1', 'n')", "DELETE FROM trusts WHERE id = 't1'"},
      {"INSERT INTO representatives (id, trust_id, name) VALUES ('c', 't1', 'n')",
       "DELETE FROM trusts WHERE id = 't1'"},
      {"INSERT INTO trust_protectors (id, trust_id) VALUES ('c', 't1')", "DELETE FROM trusts WHERE id = 't1'"},
      {"INSERT INTO documents (id, trust_id, name, type) VALUES ('c', 't1', 'n', 'will')",
       "DELETE FROM trusts WHERE id = 't1'"},
      {"INSERT INTO meeting_minutes (id, trust_id, meeting_date) VALUES ('c', 't1', 'd')",
       "DELETE FROM trusts WHERE id = 't1'"},
      {"INSERT INTO trust_clause_configs (trust_id, clauses) VALUES ('t1', '[]')",
       "DELETE FROM trusts WHERE id = 't1'"},
      {"INSERT INTO trust_clause_configs_temp (id, trust_id, clauses, created_at) VALUES ('c', 't1', '[]', 'c')",
       "DELETE FROM trusts WHERE id = 't1'"},
      {"INSERT INTO audit_logs (id, trust_id, action, entity_type, entity_id, timestamp) "
       "VALUES ('c', 't1', 'create', 'trust', 't1', 'ts')",
       "DELETE FROM trusts WHERE id = 't1'"},
      {"INSERT INTO terms_versions (id, trust_id, version_number, terms_text) VALUES ('c', 't1', 1, 'x')",
       "DELETE FROM trusts WHERE id = 't1'"},
      {"INSERT INTO asset_beneficiaries (asset_id, beneficiary_id, trust_id) VALUES ('a1', 'b1', 't1')",
       "DELETE FROM beneficiaries WHERE id = 'b1'"},
      {"INSERT INTO asset_beneficiaries (asset_id, beneficiary_id, trust_id) VALUES ('a1', 'b1', 't1')",
       "DELETE FROM assets WHERE id = 'a1'"},
      {"INSERT INTO grantor_versions (id, grantor_id, version) VALUES ('c', 'g1', 1)",
       "DELETE FROM grantors WHERE id = 'g1'"},
      {"INSERT INTO amendment_clauses (id, amendment_id, clause_id, action) VALUES ('c', 'am1', 'x', 'add')",
       "DELETE FROM amendments WHERE id = 'am1'"},
      {"INSERT INTO amendment_signatures (id, amendment_id, signer_name) VALUES ('c', 'am1', 's')",
       "DELETE FROM amendments WHERE id = 'am1'"},
  };
  // Builds one statement of the form SELECT 0 + (SELECT COUNT(*) FROM trusts) + ..., where the
  // leading 0 lets each table add its term in the same way. Table names cannot be bound as
  // parameters, so they are joined into the text. Counting over the expected tables shows a row
  // lost from any of them, not only from the parent's.
  const auto total_rows = [&] {
    std::string sql = "SELECT 0";
    for (const auto& table : expected_tables()) sql += " + (SELECT COUNT(*) FROM " + table.name + ")";
    return query_value(conn, sql);
  };
  // The parents themselves hold each other (beneficiaries, assets, grantors and amendments name
  // the trust), so each case first frees the parent from everything but its one child.
  for (const auto& c : cases) {
    // Outside a transaction, SAVEPOINT opens one. The child and the clearing below then exist only
    // for this case, and the next one starts again from the five rows inserted above.
    ASSERT_TRUE(execute_batch(conn, "SAVEPOINT each_case"));
    ASSERT_TRUE(execute_sql(conn, c.child)) << c.child;
    // Looks for the table name in the DELETE text. The cases on beneficiaries, assets, grantors
    // and amendments do not contain it and skip the clearing, which would remove the very parent
    // they are about to delete.
    if (c.parent.find("trusts") != std::string_view::npos) {
      // These four tables do not refer to each other, so their order is free. None of the children
      // in the trust cases refers to them either, so the clearing itself is not refused, and the
      // child is left as the only row that holds t1.
      ASSERT_TRUE(execute_batch(conn,
                                "DELETE FROM beneficiaries; DELETE FROM assets; DELETE FROM grantors; "
                                "DELETE FROM amendments"));
    }
    // Taken after the child insert and the clearing, so that the comparison covers the refused
    // DELETE alone.
    const auto before = total_rows();
    auto deleted = execute_sql(conn, c.parent);
    ASSERT_FALSE(deleted) << c.parent << " after " << c.child;
    EXPECT_EQ(deleted.error(), kForeignKeyFailedText) << c.child;
    // Equal totals show that the parent is still there and that no child was removed along with
    // it.
    EXPECT_EQ(total_rows(), before) << c.child;
    // ROLLBACK TO undoes the changes but leaves the savepoint open; RELEASE then takes it off the
    // stack and ends the transaction. Without the RELEASE, each round would nest another savepoint
    // of the same name inside the last.
    ASSERT_TRUE(execute_batch(conn, "ROLLBACK TO each_case; RELEASE each_case"));
  }
  // With its children gone, the trust itself can go.
  ASSERT_TRUE(execute_batch(conn,
                            "DELETE FROM beneficiaries; DELETE FROM assets; DELETE FROM grantors; "
                            "DELETE FROM amendments"));
  // The 1 is the number of rows deleted. A DELETE that matched nothing would also succeed, but
  // with 0, so this shows that t1 was still there after all the rollbacks.
  EXPECT_EQ(execute_sql(conn, "DELETE FROM trusts WHERE id = 't1'"), 1);
}

// Checks the primary keys, the required columns and the defaults by what SQLite does with real
// rows, where the column test compares only what the schema declares.
TEST(Schema, KeysAndRequiredColumns) {
  TestApp app;
  auto guard = app.db().lock();
  ASSERT_TRUE(guard);
  sqlite3* conn = (*guard).conn();
  ASSERT_TRUE(execute_batch(conn, kParents));
  // This row and the next are the originals that the first two refused inserts collide with.
  ASSERT_TRUE(execute_sql(conn, "INSERT INTO trust_clause_configs (trust_id, clauses) VALUES ('t1', '[]')"));
  ASSERT_TRUE(execute_sql(conn,
                          "INSERT INTO asset_beneficiaries (asset_id, beneficiary_id, trust_id) "
                          "VALUES ('a1', 'b1', 't1')"));
  // Each insert breaks one rule only: the duplicates are complete rows, and the incomplete ones
  // use the free id 'x' and, where needed, the existing trust 't1'. The first differs from the
  // stored row in its clauses, '[1]' against '[]', and is still refused, since trust_id alone is
  // the key and a trust has one such row. For the two-column key of asset_beneficiaries SQLite
  // names both columns in its message.
  const std::pair<std::string_view, std::string_view> refused[] = {
      {"INSERT INTO trust_clause_configs (trust_id, clauses) VALUES ('t1', '[1]')",
       "UNIQUE constraint failed: trust_clause_configs.trust_id"},
      {"INSERT INTO asset_beneficiaries (asset_id, beneficiary_id, trust_id) VALUES ('a1', 'b1', 't1')",
       "UNIQUE constraint failed: asset_beneficiaries.asset_id, asset_beneficiaries.beneficiary_id"},
      {"INSERT INTO trusts (id, name, type, created_at, updated_at) VALUES ('t1', 'T', 'living', 'c', 'u')",
       "UNIQUE constraint failed: trusts.id"},
      {"INSERT INTO beneficiaries (id, trust_id) VALUES ('x', 't1')", "NOT NULL constraint failed: beneficiaries.name"},
      {"INSERT INTO trustees (id, trust_id) VALUES ('x', 't1')", "NOT NULL constraint failed: trustees.name"},
      {"INSERT INTO grantors (id, trust_id) VALUES ('x', 't1')", "NOT NULL constraint failed: grantors.name"},
      {"INSERT INTO representatives (id, trust_id) VALUES ('x', 't1')",
       "NOT NULL constraint failed: representatives.name"},
      {"INSERT INTO trusts (id, type, created_at, updated_at) VALUES ('x', 'living', 'c', 'u')",
       "NOT NULL constraint failed: trusts.name"},
  };
  for (const auto& [sql, text] : refused) {
    auto result = execute_sql(conn, sql);
    // Stops the test if an insert is accepted, since there is then no error text to compare and
    // the extra row could disturb the later cases.
    ASSERT_FALSE(result) << sql;
    EXPECT_EQ(result.error(), text);
  }
  // A protector needs no name, and a terms version may name an amendment that does not exist.
  EXPECT_EQ(execute_sql(conn, "INSERT INTO trust_protectors (id, trust_id) VALUES ('p1', 't1')"), 1);
  // The amendment id is stored like any other text, because terms_versions declares a reference
  // for trust_id alone. The trust must still exist, which is why 't1' is used.
  EXPECT_EQ(execute_sql(conn,
                        "INSERT INTO terms_versions (id, trust_id, version_number, terms_text, "
                        "generated_from_amendment_id) VALUES ('v1', 't1', 1, 'x', 'no-such-amendment')"),
            1);
  // The column defaults a writer relies on.
  EXPECT_EQ(query_rows(conn, "SELECT is_draft, is_encrypted, auto_regenerate, terms_notarized FROM trusts"),
            (std::vector<TextRow>{{"1", "0", "1", "0"}}));
  // kParents inserted the amendment without a status, so the value comes from the default. It
  // reads draft without quotes here, while the expected column list holds the expression 'draft'
  // with them.
  EXPECT_EQ(query_value(conn, "SELECT status FROM amendments"), "draft");
}

}  // namespace
}  // namespace brindlemar::testing
