// The numbered migrations and the column additions at opening, on new files and on files left in
// each older schema state. Fixtures are built with a plain connection, then opened as start-up
// opens them.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "db/database.h"
#include "db/schema.h"
#include "support/sqlite_file.h"
#include "support/test_db.h"

namespace brindlemar::testing {
namespace {

const std::vector<std::pair<std::string, std::string>> kVersionRows = {
    {"2", "Add auto_regenerate column to trusts table"},
    {"3", "Add asset assignment and age-based vesting templates"},
    {"4", "Add address columns to assets table"},
    {"5", "Add terms_notarized column to trusts table"},
    {"6", "Create amendments, amendment_clauses, amendment_signatures, terms_versions tables"},
    {"7", "Update beneficiary_designation template to use per-person sentences"},
    {"8", "Add is_included_in_terms to amendment_clauses"},
    {"9", "Add missing asset assignment templates for insurance and other/custom assets"},
    {"10", "Add terms_assembled_digest column to trusts table"},
};

constexpr std::string_view kOldTime = "2001-02-03T04:05:06+00:00";

bool is_rfc3339_utc(const std::string& text) {
  static const std::regex form(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d{3}|\.\d{6}|\.\d{9})?\+00:00)");
  return std::regex_match(text, form);
}

void open_once(const std::filesystem::path& path) {
  auto db = open_database(path);
  ASSERT_TRUE(db) << db.error();
}

std::vector<std::string> column_names(sqlite3* conn, std::string_view table) {
  std::vector<std::string> names;
  for (const auto& column : table_info(conn, table)) names.push_back(column.name);
  return names;
}

std::vector<std::string> versions(sqlite3* conn) {
  std::vector<std::string> out;
  for (const auto& row : query_rows(conn, "SELECT version FROM schema_version ORDER BY version"))
    out.push_back(row[0].value_or(""));
  return out;
}

std::vector<std::string> template_ids(sqlite3* conn) {
  std::vector<std::string> out;
  for (const auto& row : query_rows(conn, "SELECT id FROM templates ORDER BY rowid"))
    out.push_back(row[0].value_or(""));
  return out;
}

std::optional<std::string> applied_at(sqlite3* conn, std::string_view version) {
  return query_value(conn, "SELECT applied_at FROM schema_version WHERE version = CAST(? AS INTEGER)", {version});
}

// The tables a file had before the columns `trusts.auto_regenerate`, `meeting_minutes.name` and
// `templates.trust_type`, `category`, `state_variations` existed, with one row each; the file has
// no version rows. Every other table comes from the CREATE script at opening.
constexpr std::string_view kFirstReleaseFile = R"sql(
CREATE TABLE trusts (id TEXT PRIMARY KEY, name TEXT NOT NULL, type TEXT NOT NULL, state TEXT,
  created_at TEXT NOT NULL, updated_at TEXT NOT NULL, established_date TEXT, effective_date TEXT, terms TEXT,
  is_draft INTEGER DEFAULT 1, is_encrypted INTEGER DEFAULT 0, trust_settings TEXT);
CREATE TABLE meeting_minutes (id TEXT PRIMARY KEY, trust_id TEXT NOT NULL, meeting_date TEXT NOT NULL,
  meeting_time TEXT, meeting_type TEXT, location TEXT, attendees TEXT, agenda TEXT, discussion TEXT, decisions TEXT,
  votes_for INTEGER, votes_against INTEGER, votes_abstain INTEGER, action_items TEXT, next_meeting_date TEXT,
  conducted_by TEXT, notes TEXT, created_at TEXT, updated_at TEXT, FOREIGN KEY (trust_id) REFERENCES trusts(id));
CREATE TABLE templates (id TEXT PRIMARY KEY, name TEXT NOT NULL, description TEXT, type TEXT NOT NULL,
  default_terms TEXT, required_fields TEXT, clauses TEXT, is_premium INTEGER DEFAULT 0);
INSERT INTO trusts (id, name, type, created_at, updated_at) VALUES ('t1', 'Old Trust', 'living', 'c', 'u');
INSERT INTO meeting_minutes (id, trust_id, meeting_date) VALUES ('m1', 't1', '2020-01-01');
INSERT INTO templates (id, name, type, default_terms) VALUES ('my_clause', 'Mine', 'living', 'My words.');
)sql";

// The current base tables with the columns the opening adds to templates, and a catalogue that
// holds only an older beneficiary designation.
std::string base_file_sql() {
  return std::string(kBaseTablesScript) + R"sql(
ALTER TABLE templates ADD COLUMN category TEXT;
ALTER TABLE templates ADD COLUMN state_variations TEXT;
INSERT INTO templates (id, name, type, default_terms, required_fields, category) VALUES
  ('beneficiary_designation', 'Beneficiary Designation', 'living', 'Old wording for {{BENEFICIARY_NAME}}.',
   'beneficiary_name,beneficiary_relationship,beneficiary_percentage', 'beneficiary');
)sql";
}

constexpr std::string_view kAssetAddressColumns = R"sql(
ALTER TABLE assets ADD COLUMN address TEXT; ALTER TABLE assets ADD COLUMN city TEXT;
ALTER TABLE assets ADD COLUMN state TEXT; ALTER TABLE assets ADD COLUMN zip TEXT;
)sql";
constexpr std::string_view kTermsNotarized =
    "ALTER TABLE trusts ADD COLUMN terms_notarized INTEGER NOT NULL DEFAULT 0;";

std::string version_rows(std::initializer_list<std::string_view> numbers) {
  std::string sql;
  for (auto n : numbers)
    sql += "INSERT INTO schema_version (version, applied_at, description) VALUES (" + std::string(n) + ", '" +
           std::string(kOldTime) + "', 'old');\n";
  return sql;
}

// A file that migrations 2 to 5 brought up to date.
std::string version_five_file() {
  return base_file_sql() + std::string(kAssetAddressColumns) + std::string(kTermsNotarized) +
         version_rows({"2", "3", "4", "5"});
}

// The amendment tables as migrations 6 and 8 leave them.
std::string amendment_tables_sql() {
  return std::string(kAmendmentTablesScript) +
         "ALTER TABLE amendment_clauses ADD COLUMN is_included_in_terms INTEGER NOT NULL DEFAULT 0;";
}

// Everything of a file but its indexes: each table's and view's definition and every row of each
// table, in a stable order.
std::vector<TextRow> file_contents(const std::filesystem::path& path) {
  RawFile file(path);
  std::vector<TextRow> contents =
      query_rows(file.conn(), "SELECT type, name, sql FROM sqlite_master WHERE type <> 'index' ORDER BY type, name");
  for (const auto& table :
       query_rows(file.conn(), "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")) {
    contents.push_back({table[0]});
    for (auto& row : query_rows(file.conn(), "SELECT * FROM \"" + table[0].value_or("") + "\" ORDER BY rowid"))
      contents.push_back(std::move(row));
  }
  return contents;
}

void build(const std::filesystem::path& path, const std::string& sql) {
  RawFile file(path);
  file.exec(sql);
}

TEST(Migrations, NewFileRecordsVersionsTwoToTen) {
  TestApp app;
  auto guard = app.db().lock();
  ASSERT_TRUE(guard);
  sqlite3* conn = (*guard).conn();
  const auto rows = query_rows(conn, "SELECT version, description, applied_at FROM schema_version ORDER BY version");
  ASSERT_EQ(rows.size(), kVersionRows.size());
  std::string previous;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i][0], kVersionRows[i].first);
    EXPECT_EQ(rows[i][1], kVersionRows[i].second);
    const std::string time = rows[i][2].value_or("");
    EXPECT_TRUE(is_rfc3339_utc(time)) << time;
    EXPECT_LE(previous, time);  // written in order, each with its own clock reading
    previous = time;
  }
  // Migration 7 left the seeded text and switched the required fields.
  EXPECT_EQ(query_rows(conn,
                       "SELECT default_terms, required_fields FROM templates WHERE id = 'beneficiary_designation'"),
            (std::vector<TextRow>{{"{{BENEFICIARY_DETAILS}}", "beneficiary_details"}}));
}

TEST(Migrations, ReopeningAnUpToDateFileWritesNothing) {
  TempDir dir;
  const auto path = dir.path() / "brindlemar.db";
  open_once(path);
  const std::string first = read_file_bytes(path);
  ASSERT_FALSE(first.empty());
  open_once(path);
  open_once(path);
  EXPECT_TRUE(read_file_bytes(path) == first) << "re-opening changed the file";
}

TEST(Migrations, FirstReleaseFileGetsEveryLaterColumnAppended) {
  TempDir dir;
  const auto path = dir.path() / "brindlemar.db";
  build(path, std::string(kFirstReleaseFile));
  open_once(path);

  RawFile file(path);
  sqlite3* conn = file.conn();
  EXPECT_EQ(column_names(conn, "trusts"),
            (std::vector<std::string>{"id", "name", "type", "state", "created_at", "updated_at", "established_date",
                                      "effective_date", "terms", "is_draft", "is_encrypted", "trust_settings",
                                      "auto_regenerate", "terms_notarized", "terms_assembled_digest"}));
  EXPECT_EQ(column_names(conn, "meeting_minutes").back(), "name");
  EXPECT_EQ(column_names(conn, "meeting_minutes").size(), 20u);
  EXPECT_EQ(column_names(conn, "templates"),
            (std::vector<std::string>{"id", "name", "description", "type", "default_terms", "required_fields",
                                      "clauses", "is_premium", "trust_type", "category", "state_variations"}));
  EXPECT_EQ(column_names(conn, "assets").size(), 17u);
  EXPECT_EQ(column_names(conn, "amendment_clauses").back(), "is_included_in_terms");
  EXPECT_EQ(query_value(conn, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table'"), "22");

  // Existing rows read the defaults of the added columns.
  // The digest stays unknown: no stored terms are taken for assembled or hand-made by the opening.
  EXPECT_EQ(query_rows(conn, "SELECT auto_regenerate, terms_notarized, terms_assembled_digest FROM trusts"),
            (std::vector<TextRow>{{"1", "0", std::nullopt}}));
  EXPECT_EQ(query_rows(conn, "SELECT name FROM meeting_minutes"), (std::vector<TextRow>{{std::nullopt}}));
  EXPECT_EQ(query_rows(conn, "SELECT trust_type, category FROM templates WHERE id = 'my_clause'"),
            (std::vector<TextRow>{{"all", std::nullopt}}));

  // A catalogue with rows is not seeded; only migrations 3 and 9 add their rows to it.
  EXPECT_EQ(template_ids(conn),
            (std::vector<std::string>{"my_clause", "asset_assignment_real_estate", "asset_assignment_bank_account",
                                      "asset_assignment_investment", "asset_assignment_vehicle",
                                      "asset_assignment_personal_property", "asset_assignment_business",
                                      "age_based_vesting", "asset_assignment_insurance", "asset_assignment_other"}));
  EXPECT_EQ(query_rows(conn,
                       "SELECT category, trust_type, state_variations FROM templates WHERE id = 'age_based_vesting'"),
            (std::vector<TextRow>{{"distribution", "all", std::nullopt}}));
  EXPECT_EQ(versions(conn), (std::vector<std::string>{"2", "3", "4", "5", "6", "7", "8", "9", "10"}));
}

TEST(Migrations, FileAtVersionFiveRunsSixToTenOnly) {
  TempDir dir;
  const auto path = dir.path() / "brindlemar.db";
  build(path, version_five_file());
  open_once(path);

  RawFile file(path);
  sqlite3* conn = file.conn();
  EXPECT_EQ(versions(conn), (std::vector<std::string>{"2", "3", "4", "5", "6", "7", "8", "9", "10"}));
  for (std::string_view v : {"2", "3", "4", "5"}) EXPECT_EQ(applied_at(conn, v), kOldTime) << v;
  for (std::string_view v : {"6", "7", "8", "9", "10"}) EXPECT_NE(applied_at(conn, v), kOldTime) << v;
  EXPECT_EQ(column_names(conn, "amendment_clauses"),
            (std::vector<std::string>{"id", "amendment_id", "clause_id", "action", "original_text", "new_text",
                                      "created_at", "is_included_in_terms"}));
  for (std::string_view table : {"amendments", "amendment_signatures", "terms_versions"})
    EXPECT_FALSE(column_names(conn, table).empty()) << table;
  EXPECT_EQ(query_rows(conn,
                       "SELECT default_terms, required_fields FROM templates WHERE id = 'beneficiary_designation'"),
            (std::vector<TextRow>{{"{{BENEFICIARY_DETAILS}}", "beneficiary_details"}}));
  // Migration 3 did not run again; 9 did.
  EXPECT_EQ(template_ids(conn), (std::vector<std::string>{"beneficiary_designation", "asset_assignment_insurance",
                                                          "asset_assignment_other"}));
}

TEST(Migrations, GapsBelowTheLargestVersionStayUnfilled) {
  TempDir dir;
  const auto path = dir.path() / "brindlemar.db";
  build(path, base_file_sql() + std::string(kTermsNotarized) + version_rows({"2", "5"}));
  open_once(path);

  RawFile file(path);
  sqlite3* conn = file.conn();
  EXPECT_EQ(versions(conn), (std::vector<std::string>{"2", "5", "6", "7", "8", "9", "10"}));
  EXPECT_EQ(column_names(conn, "assets").size(), 13u) << "migration 4 ran";
  EXPECT_EQ(query_value(conn, "SELECT COUNT(*) FROM templates WHERE id = 'asset_assignment_real_estate'"), "0");
}

TEST(Migrations, FileAtVersionTenOrLaterIsLeftAlone) {
  for (auto rows : {version_rows({"2", "3", "4", "5", "6", "7", "8", "9", "10"}), version_rows({"12"})}) {
    TempDir dir;
    const auto path = dir.path() / "brindlemar.db";
    // Deliberately lacking what migrations 6 and 7 would do, to show that neither runs.
    build(path, base_file_sql() + std::string(kAssetAddressColumns) + std::string(kTermsNotarized) + rows);
    const auto before = file_contents(path);
    open_once(path);
    // Only the indexes are added; the amendment tables they would also cover stay absent.
    EXPECT_EQ(file_contents(path), before) << rows;
    RawFile file(path);
    EXPECT_EQ(query_value(file.conn(), "SELECT COUNT(*) FROM sqlite_master WHERE name = 'amendments'"), "0");
    EXPECT_EQ(query_value(file.conn(), "SELECT COUNT(*) FROM sqlite_master WHERE name = 'audit_logs_by_time'"), "1");
  }
}

// Files written before the indexes existed get every one of them at opening, once, with their
// tables and rows as they were; a second opening writes nothing.
TEST(Migrations, EarlierFilesGetTheIndexesWithTheirTablesUnchanged) {
  TempDir dir;
  const auto path = dir.path() / "brindlemar.db";
  build(path, version_five_file() + amendment_tables_sql() + version_rows({"6", "7", "8", "9", "10"}) +
                  "INSERT INTO trusts (id, name, type, created_at, updated_at, terms_notarized) "
                  "VALUES ('t1', 'Old', 'living', 'c', 'u', 0);"
                  "INSERT INTO beneficiaries (id, trust_id, name) VALUES ('b1', 't1', 'B');"
                  "INSERT INTO audit_logs (id, trust_id, action, entity_type, entity_id, timestamp) "
                  "VALUES ('l1', 't1', 'create', 'trust', 't1', 'ts');");
  const auto before = file_contents(path);
  {
    RawFile file(path);
    EXPECT_EQ(query_value(file.conn(), "SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL"),
              "0");
  }
  open_once(path);
  EXPECT_EQ(file_contents(path), before);
  {
    RawFile file(path);
    // SQLite keeps the statement without its IF NOT EXISTS.
    constexpr std::string_view kIfNotExists = "CREATE INDEX IF NOT EXISTS ";
    for (const IndexDefinition& index : index_definitions()) {
      ASSERT_TRUE(index.sql.starts_with(kIfNotExists)) << index.sql;
      const std::string stored = "CREATE INDEX " + std::string(index.sql.substr(kIfNotExists.size()));
      EXPECT_EQ(query_value(file.conn(),
                            "SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND tbl_name = ?1 "
                            "AND sql = ?2",
                            {index.table, stored}),
                "1")
          << stored;
    }
  }
  const std::string indexed = read_file_bytes(path);
  open_once(path);
  EXPECT_TRUE(read_file_bytes(path) == indexed) << "re-opening changed the file";
}

TEST(Migrations, FailedStatementsStillCountAsApplied) {
  // Version 3 with the address columns already present: migration 4's statements all fail, and
  // its row is written all the same; the columns are not doubled.
  TempDir dir;
  const auto path = dir.path() / "brindlemar.db";
  build(path, base_file_sql() + std::string(kAssetAddressColumns) + version_rows({"2", "3"}));
  open_once(path);

  RawFile file(path);
  sqlite3* conn = file.conn();
  EXPECT_EQ(versions(conn), (std::vector<std::string>{"2", "3", "4", "5", "6", "7", "8", "9", "10"}));
  const auto time = applied_at(conn, "4");
  ASSERT_TRUE(time);
  EXPECT_TRUE(is_rfc3339_utc(*time)) << *time;
  EXPECT_NE(*time, kOldTime);
  EXPECT_EQ(column_names(conn, "assets").size(), 17u);
}

TEST(Migrations, UnreadableVersionStartsAgainAtTwo) {
  // A version past the 32-bit range cannot be read, so the file counts as version 0: every
  // migration runs again and replaces its row.
  TempDir dir;
  const auto path = dir.path() / "brindlemar.db";
  build(path, version_five_file() + version_rows({"6", "7", "8", "9", "10", "4294967296"}));
  open_once(path);

  RawFile file(path);
  sqlite3* conn = file.conn();
  EXPECT_EQ(versions(conn), (std::vector<std::string>{"2", "3", "4", "5", "6", "7", "8", "9", "10", "4294967296"}));
  for (std::string_view v : {"2", "5", "9"}) EXPECT_NE(applied_at(conn, v), kOldTime) << v;
  EXPECT_EQ(query_value(conn, "SELECT description FROM schema_version WHERE version = 6"), kVersionRows[4].second);
  EXPECT_EQ(query_value(conn, "SELECT default_terms FROM templates WHERE id = 'beneficiary_designation'"),
            "{{BENEFICIARY_DETAILS}}");
}

}  // namespace
}  // namespace brindlemar::testing
