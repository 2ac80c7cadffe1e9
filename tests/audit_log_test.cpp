// The audit writer: what one entry stores, and the entries the trust foreign key refuses.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "db/audit_log.h"
#include "db/statement.h"
#include "support/sqlite_file.h"
#include "support/test_db.h"

namespace brindlemar::testing {
namespace {

// The parent row that audit entries for t1 need under the trust foreign key.
constexpr std::string_view kTrust =
    "INSERT INTO trusts (id, name, type, created_at, updated_at) VALUES ('t1', 'T', 'living', 'c', 'u')";

TEST(AuditLog, EntriesGetTheirOwnIdsAndTheTimeOfWriting) {
  TestApp app;
  auto guard = app.db().lock();
  ASSERT_TRUE(guard);
  sqlite3* conn = (*guard).conn();
  ASSERT_TRUE(execute_sql(conn, kTrust));

  EXPECT_EQ(log_audit(conn, "t1", "update", "asset", "a1", "Updated asset: House"), 1);
  EXPECT_EQ(log_audit(conn, "t1", "delete", "asset", "a1", ""), 1);

  const auto rows = query_rows(conn,
                               "SELECT id, trust_id, action, entity_type, entity_id, details, timestamp "
                               "FROM audit_logs ORDER BY rowid");
  ASSERT_EQ(rows.size(), 2u);
  // In a version 4 UUID the third group starts with 4 and the fourth with 8, 9, a or b.
  const std::regex uuid_v4("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  // The fraction may be absent or have 3, 6 or 9 digits, and the offset is written as +00:00, not
  // as Z.
  const std::regex timestamp(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d{3}|\.\d{6}|\.\d{9})?\+00:00)");
  for (const auto& row : rows) {
    EXPECT_TRUE(std::regex_match(row[0].value_or(""), uuid_v4)) << *row[0];
    EXPECT_TRUE(std::regex_match(row[6].value_or(""), timestamp)) << *row[6];
  }
  EXPECT_NE(rows[0][0], rows[1][0]);
  // Both entries may fall on the same instant, so equal times pass.
  EXPECT_LE(*rows[0][6], *rows[1][6]);
  // Cuts off the id and the timestamp, which differ from run to run, and compares the five columns
  // between them.
  EXPECT_EQ((TextRow{rows[0].begin() + 1, rows[0].end() - 1}),
            (TextRow{"t1", "update", "asset", "a1", "Updated asset: House"}));
  // The empty details text is stored as such, not as NULL.
  EXPECT_EQ(rows[1][5], "");
}

TEST(AuditLog, EntryForAnUnknownTrustIsRefusedAndStoresNothing) {
  TestApp app;
  auto guard = app.db().lock();
  ASSERT_TRUE(guard);
  sqlite3* conn = (*guard).conn();
  ASSERT_TRUE(execute_sql(conn, kTrust));

  // "system" stands for app-level events and names no trust; a deleted trust names none either.
  ASSERT_TRUE(execute_sql(conn, "DELETE FROM trusts WHERE id = 't1'"));
  // The id t1 did name a trust until the delete above, so having existed once is not enough; the
  // empty id is refused in the same way.
  for (std::string_view trust_id : {"system", "t1", ""}) {
    auto written = log_audit(conn, trust_id, "unlock", "app", "lock", "Unlocked");
    ASSERT_FALSE(written) << trust_id;
    EXPECT_EQ(written.error(), "FOREIGN KEY constraint failed");
  }
  // The count covers the whole table, so it also shows that none of the three refused entries was
  // stored under another trust id.
  EXPECT_EQ(query_value(conn, "SELECT COUNT(*) FROM audit_logs"), "0");
}

}  // namespace
}  // namespace brindlemar::testing
