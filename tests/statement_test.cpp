#include <gtest/gtest.h>

#include <sqlite3.h>

#include "db/statement.h"

namespace brindlemar {
namespace {

struct MemoryDb {
  sqlite3* conn = nullptr;
  MemoryDb() {
    sqlite3_open(":memory:", &conn);
    execute_batch(conn,
                  "CREATE TABLE t (a, b TEXT); INSERT INTO t VALUES (NULL, 'x'), (5000000000, 'y'), "
                  "(1.5, 'z'), ('txt', 'w'), (x'00', 'v'), (7, 'u');");
  }
  ~MemoryDb() { sqlite3_close(conn); }
};

// Reads column `a` of the row whose b is `key` with the given reader.
template <class F>
std::string read(MemoryDb& db, const char* key, F reader) {
  auto stmt = Statement::prepare(db.conn, "SELECT a AS alpha FROM t WHERE b = ?");
  stmt->bind_text(1, key);
  if (auto r = stmt->step_row(); !r) return r.error();
  auto v = reader(*stmt);
  return v ? std::string("ok") : v.error();
}

TEST(Statement, TypedReadsGiveTheHouseErrorTexts) {
  MemoryDb db;
  auto as_text = [](Statement& s) { return s.text(0); };
  auto as_int32 = [](Statement& s) { return s.int32(0); };
  auto as_opt_text = [](Statement& s) { return s.optional_text(0); };
  auto as_real = [](Statement& s) { return s.optional_double(0); };
  EXPECT_EQ(read(db, "x", as_text), "Invalid column type Null at index: 0, name: alpha");
  EXPECT_EQ(read(db, "x", as_opt_text), "ok");
  EXPECT_EQ(read(db, "y", as_int32), "Integer 5000000000 out of range at index 0");
  EXPECT_EQ(read(db, "z", as_int32), "Invalid column type Real at index: 0, name: alpha");
  EXPECT_EQ(read(db, "w", as_int32), "Invalid column type Text at index: 0, name: alpha");
  EXPECT_EQ(read(db, "v", as_text), "Invalid column type Blob at index: 0, name: alpha");
  EXPECT_EQ(read(db, "u", as_real), "ok");  // an integer reads as a real
  EXPECT_EQ(read(db, "missing", as_text), "Query returned no rows");
}

TEST(Statement, TextThatIsNotUtf8IsAConversionError) {
  MemoryDb db;
  execute_batch(db.conn, "INSERT INTO t VALUES (CAST(x'ff41' AS TEXT), 'bad')");
  EXPECT_EQ(read(db, "bad", [](Statement& s) { return s.text(0); }),
            "Conversion error from type Text at index: 0, invalid utf-8 sequence");
}

TEST(Statement, ParameterCountMustMatch) {
  MemoryDb db;
  EXPECT_EQ(execute_sql(db.conn, "UPDATE t SET b = ? WHERE a = ?", {"only one"}).error(),
            "Wrong number of parameters passed to query. Got 1, needed 2");
  auto stmt = Statement::prepare(db.conn, "SELECT ?");
  const SqlArg values[] = {std::int64_t{1}, "two"};
  EXPECT_EQ(stmt->bind_all(values).error(), "Wrong number of parameters passed to query. Got 2, needed 1");
  EXPECT_EQ(stmt->run(values).error(), "Wrong number of parameters passed to query. Got 2, needed 1");
}

TEST(Transaction, RollsBackUnlessCommitted) {
  MemoryDb db;
  {
    auto tx = Transaction::begin(db.conn);
    ASSERT_TRUE(tx.has_value());
    execute_sql(db.conn, "DELETE FROM t");
  }
  auto count = Statement::prepare(db.conn, "SELECT count(*) FROM t");
  count->step_row();
  EXPECT_EQ(*count->int64(0), 6);
}

}  // namespace
}  // namespace brindlemar
