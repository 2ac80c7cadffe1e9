// The export's reading of an entity table grouped by trust, against the one query that sorts the
// rows into that order, on row orders that take each of its ways: runs of one trust, trusts
// interleaved a party at a time, rows scattered at random over the trusts, gaps in the rowids,
// rows of no listed trust, and trust ids stored as blobs.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "db/statement.h"
#include "services/backup_service/backup_tables.h"
#include "services/backup_service/rows_by_trust.h"
#include "support/test_db.h"

namespace brindlemar {
namespace {

constexpr const char* kReferenceSql =
    "SELECT r.id FROM beneficiaries AS r LEFT JOIN trusts AS t ON t.id = r.trust_id ORDER BY t.rowid, r.rowid";

std::vector<std::string> column_texts(sqlite3* conn, const std::string& sql) {
  std::vector<std::string> texts;
  auto stmt = Statement::prepare(conn, sql);
  EXPECT_TRUE(stmt) << stmt.error();
  while (stmt && *stmt->step() == StepResult::Row) texts.push_back(*stmt->text(0));
  return texts;
}

// The ids in the order the grouped reading visits them: rows of no trust, then each trust's.
std::vector<std::string> grouped_ids(sqlite3* conn) {
  const BackupTable& table = backup_tables()[0];
  EXPECT_EQ(table.name, "beneficiaries");
  auto places = TrustPlaces::read(conn);
  EXPECT_TRUE(places) << places.error();
  auto rows = RowsByTrust::read(conn, table, *places);
  EXPECT_TRUE(rows) << rows.error();
  std::vector<std::string> ids;
  auto visit = [&](std::span<const std::int64_t> rowids) {
    for (const std::int64_t rowid : rowids) {
      auto found = rows->go_to(rowid);
      ASSERT_TRUE(found) << found.error();
      ids.push_back(*rows->row().text(0));
    }
  };
  visit(rows->of_no_trust());
  for (std::size_t place = 0; place < places->size(); ++place) visit(rows->of_trust(place));
  return ids;
}

struct RowOrder {
  const char* name;
  // The trust of the `i`th inserted row, as an SQL value.
  std::string (*trust_of)(int i);
};

std::string trust(int n) { return fmt::format("'t{}'", n); }

const RowOrder kOrders[] = {
    {"runs of one trust", [](int i) { return trust(i / 30); }},
    {"a party to every trust in turn", [](int i) { return trust(i % 9); }},
    {"two trusts at a time", [](int i) { return trust((i / 60) * 2 + i % 2); }},
    {"scattered", [](int i) { return trust(static_cast<int>((i * 2654435761u) >> 7) % 9); }},
    {"with rows of no trust and blob ids",
     [](int i) -> std::string {
       switch (i % 7) {
         case 0: return "'t-gone'";
         case 1: return "X'7438'";  // the blob of the text 't8': a trust of its own
         case 2: return "'t8'";
         default: return trust(i % 5);
       }
     }},
};

TEST(RowsByTrust, VisitsTheRowsInTheSortedQuerysOrder) {
  for (const RowOrder& order : kOrders) {
    SCOPED_TRACE(order.name);
    testing::TestApp app;
    auto guard = app.db().lock();
    sqlite3* conn = guard->conn();
    ASSERT_TRUE(execute_sql(conn, "PRAGMA foreign_keys = OFF", {}));
    // Trusts inserted out of id order; the eighth with a blob id.
    for (const int n : {3, 0, 7, 1, 5, 2, 6, 4})
      ASSERT_TRUE(execute_sql(
          conn,
          fmt::format("INSERT INTO trusts (id, name, type, created_at, updated_at) VALUES ({}, 'T', 'living', '', '')",
                      trust(n)),
          {}));
    ASSERT_TRUE(execute_sql(
        conn, "INSERT INTO trusts (id, name, type, created_at, updated_at) VALUES (X'7438', 'B', 'living', '', '')",
        {}));
    for (int i = 0; i < 270; ++i)
      ASSERT_TRUE(execute_sql(conn,
                              fmt::format("INSERT INTO beneficiaries (id, trust_id, name) VALUES ('b{}', {}, 'B')", i,
                                          order.trust_of(i)),
                              {}));
    // Gaps in the rowids, some longer than a cursor steps over.
    ASSERT_TRUE(execute_sql(conn, "DELETE FROM beneficiaries WHERE rowid % 11 = 0 OR rowid BETWEEN 100 AND 130", {}));

    ASSERT_TRUE(execute_sql(conn, "BEGIN", {}));
    const auto expected = column_texts(conn, kReferenceSql);
    EXPECT_EQ(grouped_ids(conn), expected);
    ASSERT_TRUE(execute_sql(conn, "COMMIT", {}));
    EXPECT_EQ(expected.size(), 217u);
  }
}

}  // namespace
}  // namespace brindlemar
