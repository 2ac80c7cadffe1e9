// Every statement of the entity descriptors prepared against the real schema, with its
// parameters and selected columns matching the descriptor's column lists and the records.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <string>
#include <vector>

#include "db/statement.h"
#include "models/entity_tables.h"
#include "models/records.h"
#include "services/trust_service/entity_kinds.h"
#include "support/sqlite_file.h"
#include "support/test_db.h"

using brindlemar::testing::TestApp;

namespace brindlemar {
namespace {

// Collects the names a record passes to its `fields` visitor, in visiting order. The values are
// ignored, so a value-initialized record is enough; both schema tests depend on that order when
// they compare names position by position.
template <class R>
std::vector<std::string> field_names() {
  std::vector<std::string> names;
  R record{};
  R::fields(record, [&](std::string_view name, auto&) { names.emplace_back(name); });
  return names;
}

// Any key without a branch falls through to MeetingMinute, so a new kind needs its own line here
// or its columns are compared with the wrong record.
std::vector<std::string> record_fields_of(std::string_view key) {
  if (key == "beneficiary") return field_names<Beneficiary>();
  if (key == "trustee") return field_names<Trustee>();
  if (key == "grantor") return field_names<Grantor>();
  if (key == "representative") return field_names<Representative>();
  if (key == "trust_protector") return field_names<TrustProtector>();
  if (key == "asset") return field_names<Asset>();
  if (key == "document") return field_names<Document>();
  return field_names<MeetingMinute>();
}

// Returns -1 when the statement does not prepare, which no expected count equals, so the caller's
// comparison fails too and the loop still goes on to the other statements. SQLite reports the
// highest parameter index, so a statement using only ?1 and ?3 counts as 3.
int parameters(sqlite3* conn, std::string_view sql) {
  auto stmt = Statement::prepare(conn, sql);
  EXPECT_TRUE(stmt) << sql << ": " << (stmt ? "" : stmt.error());
  return stmt ? sqlite3_bind_parameter_count(stmt->raw()) : -1;
}

TEST(EntityStatements, EveryStatementPreparesAgainstTheSchemaAndMatchesItsColumns) {
  TestApp app;
  // The guard stays in scope for the whole test because `conn` is borrowed through it.
  auto guard = app.db().lock();
  sqlite3* conn = guard->conn();

  // The order matters: each key is compared with the kind at the same position in entity_kinds().
  const std::vector<std::string> keys = {"beneficiary",     "trustee", "grantor",  "representative",
                                         "trust_protector", "asset",   "document", "meeting_minute"};
  ASSERT_EQ(entity_kinds().size(), keys.size());
  for (std::size_t k = 0; k < keys.size(); ++k) {
    const EntityKind& kind = entity_kinds()[k];
    SCOPED_TRACE(std::string(kind.key));
    EXPECT_EQ(kind.key, keys[k]);
    // Compares addresses, so the lookup has to return the element of entity_kinds() itself, not an
    // equal copy.
    EXPECT_EQ(find_entity_kind(keys[k]), &kind);

    // An insert takes five parameters besides its data columns: with eight columns the count must
    // be 13.
    EXPECT_EQ(parameters(conn, kind.insert_sql), static_cast<int>(kind.insert_columns.size()) + 5);
    // Two parameters are fixed, and a column kept when absent takes two instead of one. Three
    // columns with one of them kept give 2 + 1 + 1 + 2 = 6.
    int update_params = 2;
    for (const DataColumn& column : kind.update_columns) update_params += column.kept_when_absent ? 2 : 1;
    EXPECT_EQ(parameters(conn, kind.update_sql), update_params);
    for (std::string_view sql : kind.delete_sql) EXPECT_EQ(parameters(conn, sql), 1);
    if (!kind.stored_name_sql.empty()) {
      EXPECT_EQ(parameters(conn, kind.stored_name_sql), 1);
    }

    // The listing selects the record's fields in order (the table's `type` fills asset_type
    // or doc_type).
    auto select = Statement::prepare(conn, kind.select_sql);
    ASSERT_TRUE(select) << select.error();
    EXPECT_EQ(sqlite3_bind_parameter_count(select->raw()), 1);
    const std::vector<std::string> fields = record_fields_of(kind.key);
    // Must stop the test on a mismatch, since the loop below indexes `fields` by the statement's
    // column number.
    ASSERT_EQ(sqlite3_column_count(select->raw()), static_cast<int>(fields.size()));
    for (int i = 0; i < sqlite3_column_count(select->raw()); ++i) {
      std::string column = sqlite3_column_name(select->raw(), i);
      if (column == "type") column = kind.key == "asset" ? "asset_type" : "doc_type";
      EXPECT_EQ(column, fields[i]) << i;
    }

    // Personal fields are all columns the creation writes.
    for (std::string_view field : personal_fields(kind.key)) {
      // Matches on the data member's name, not on a column name.
      const bool written = std::any_of(kind.insert_columns.begin(), kind.insert_columns.end(),
                                       [&](const DataColumn& c) { return c.member == field; });
      EXPECT_TRUE(written) << field;
    }
  }
  // Fixed sizes catch a list that has become empty, which the loop above would pass without
  // checking anything.
  EXPECT_EQ(personal_fields("asset").size(), 5u);
  EXPECT_EQ(personal_fields("trustee").size(), 8u);
  EXPECT_TRUE(personal_fields("document").empty());
  EXPECT_TRUE(personal_fields("meeting_minute").empty());
}

// Each table's one description names exactly the live table's columns, in the order of the
// record's fields (the table's `type` fills asset_type or doc_type).
TEST(EntityStatements, EachDescriptionMatchesTheLiveSchemaAndItsRecord) {
  TestApp app;
  auto guard = app.db().lock();
  for (const EntityTable& table : kEntityTables) {
    SCOPED_TRACE(std::string(table.key));
    // The description's own columns leave out these three leading names and the two timestamps, so
    // they are added around them in record order.
    std::vector<std::string> described = {"id", "trust_id", "name"};
    for (const EntityColumn& column : table.columns) described.emplace_back(column.column);
    described.emplace_back("created_at");
    described.emplace_back("updated_at");

    std::vector<std::string> live;
    for (const auto& column : testing::table_info(guard->conn(), table.table)) live.push_back(column.name);
    // Only the set of names is compared with the live table, so its physical column order is free.
    // The unsorted list is kept for the ordered comparison with the record below.
    std::vector<std::string> described_sorted = described;
    std::sort(live.begin(), live.end());
    std::sort(described_sorted.begin(), described_sorted.end());
    EXPECT_EQ(described_sorted, live);

    std::vector<std::string> fields = record_fields_of(table.key);
    for (std::string& field : fields)
      if (field == "asset_type" || field == "doc_type") field = "type";
    EXPECT_EQ(described, fields);

    // The personal list the encryption walks is the description's, in table order.
    std::vector<std::string_view> personal;
    for (const EntityColumn& column : table.columns)
      if (column.personal) personal.push_back(column.column);
    // Held in a variable so that begin and end come from the same result.
    const auto listed = personal_fields(table.key);
    EXPECT_EQ(personal, std::vector<std::string_view>(listed.begin(), listed.end()));
  }
}

// Lookups must not fold case, trim spaces or accept plurals. An unknown key gives a null kind and
// an empty personal list, and the empty list alone does not tell it from a known kind such as
// document.
TEST(EntityStatements, KindsAreChosenOnlyByExactKeys) {
  const char* not_keys[] = {"Asset", "assets",          "asset ",         " asset", "", "asset; DROP TABLE trusts",
                            "ASSET", "meeting_minutes", "trust-protector"};
  for (const char* key : not_keys) {
    EXPECT_EQ(find_entity_kind(key), nullptr) << key;
    EXPECT_TRUE(personal_fields(key).empty()) << key;
  }
  // The explicit length keeps the trailing NUL in the key; built from the literal alone, the view
  // would end at "asset" and match.
  EXPECT_EQ(find_entity_kind(std::string_view("asset\0", 6)), nullptr);
}

}  // namespace
}  // namespace brindlemar
