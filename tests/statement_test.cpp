/*
 * Checks prepared statements and transactions against real SQLite databases, comparing exact error
 * texts and the rows that remain. Typed reads go through one helper that turns the first error on
 * the way, from the step or from the reader, into a string. The transaction tests judge an ending
 * by what is stored afterwards and by whether the connection can still write. Each test opens its
 * own database, so no rows carry over.
 */
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <string>
#include <vector>

#include "db/statement.h"
#include "support/test_db.h"

namespace brindlemar {
namespace {

// Column `a` has no declared type, so SQLite keeps each value in the class it was written in:
// null, integer, real, text or blob. `b` is the key that picks a row. A row added here changes the
// count of 6 that the rollback test expects.
struct MemoryDb {
  sqlite3* conn = nullptr;
  MemoryDb() {
    sqlite3_open(":memory:", &conn);
    execute_batch(conn,
                  "CREATE TABLE t (a, b TEXT); INSERT INTO t VALUES (NULL, 'x'), (5000000000, 'y'), "
                  "(1.5, 'z'), ('txt', 'w'), (x'00', 'v'), (7, 'u');");
  }
  // sqlite3_close refuses while a statement is unfinalized. Locals are destroyed in reverse order,
  // so a test declares its database before its statements and transactions.
  ~MemoryDb() { sqlite3_close(conn); }
};

// Reads column `a` of the row whose b is `key` with the given reader.
template <class F>
std::string read(MemoryDb& db, const char* key, F reader) {
  // The alias differs from the column's own name, so the expected texts show that errors quote the
  // result column's name.
  auto stmt = Statement::prepare(db.conn, "SELECT a AS alpha FROM t WHERE b = ?");
  stmt->bind_text(1, key);
  if (auto r = stmt->step_row(); !r) return r.error();
  auto v = reader(*stmt);
  // The value itself is dropped: "ok" says only that the reader accepted the row.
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
  // 5000000000 is stored without loss as a 64-bit integer but exceeds the int32 maximum of
  // 2147483647.
  EXPECT_EQ(read(db, "y", as_int32), "Integer 5000000000 out of range at index 0");
  EXPECT_EQ(read(db, "z", as_int32), "Invalid column type Real at index: 0, name: alpha");
  EXPECT_EQ(read(db, "w", as_int32), "Invalid column type Text at index: 0, name: alpha");
  EXPECT_EQ(read(db, "v", as_text), "Invalid column type Blob at index: 0, name: alpha");
  EXPECT_EQ(read(db, "u", as_real), "ok");  // an integer reads as a real
  EXPECT_EQ(read(db, "missing", as_text), "Query returned no rows");
}

TEST(Statement, TextThatIsNotUtf8IsAConversionError) {
  MemoryDb db;
  // CAST relabels the blob's bytes as text without checking them, which gets the byte ff, never
  // valid in UTF-8, into a text value.
  execute_batch(db.conn, "INSERT INTO t VALUES (CAST(x'ff41' AS TEXT), 'bad')");
  EXPECT_EQ(read(db, "bad", [](Statement& s) { return s.text(0); }),
            "Conversion error from type Text at index: 0, invalid utf-8 sequence");
}

TEST(Statement, ParameterCountMustMatch) {
  MemoryDb db;
  // SQLite treats an unbound parameter as NULL, and `a = NULL` matches no row, so without the
  // count check this update would quietly change nothing.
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
    // The inner block ends the transaction's life before the count is prepared, so the count sees
    // the state after the rollback.
    auto tx = Transaction::begin(db.conn);
    ASSERT_TRUE(tx.has_value());
    execute_sql(db.conn, "DELETE FROM t");
  }
  auto count = Statement::prepare(db.conn, "SELECT count(*) FROM t");
  count->step_row();
  EXPECT_EQ(*count->int64(0), 6);
}

// A database file that may not grow by a page: a write that needs one meets a full disk, and
// SQLite answers a single-row insert's SQLITE_FULL by rolling the whole transaction back.
struct FullFile {
  // Members are destroyed after the destructor's body has run, so the connection is closed before
  // the folder goes.
  testing::TempDir dir;
  sqlite3* conn = nullptr;
  FullFile() {
    sqlite3_open((dir.path() / "full.db").c_str(), &conn);
    // Both tables get their pages before the limit is set. Small changes to `kept` then fit in the
    // page it has, while a 100000-byte blob in `big` needs about 25 more at SQLite's default page
    // size of 4096.
    execute_batch(conn, "CREATE TABLE kept (v TEXT); INSERT INTO kept VALUES ('before'); CREATE TABLE big (b BLOB);");
    auto pages = Statement::prepare(conn, "PRAGMA page_count");
    pages->step_row();
    // The limit belongs to this connection and is not stored in the file, so the tests must write
    // through `conn`.
    execute_batch(conn, "PRAGMA max_page_count = " + std::to_string(*pages->int64(0)));
  }
  ~FullFile() { sqlite3_close(conn); }
  std::vector<std::string> kept() {
    std::vector<std::string> out;
    auto stmt = Statement::prepare(conn, "SELECT v FROM kept ORDER BY rowid");
    while (*stmt->step() == StepResult::Row) out.push_back(*stmt->text(0));
    return out;
  }
};

TEST(Transaction, ABodyGoingOnAfterSqliteRolledItBackLeavesNothing) {
  FullFile file;
  bool ended = false;
  std::vector<bool> refused;
  auto result = in_transaction(file.conn, [&](sqlite3* conn) -> std::expected<int, std::string> {
    (void)execute(conn, "UPDATE kept SET v = 'inside'");
    auto grown = execute(conn, "INSERT INTO big VALUES (zeroblob(100000))");
    // Autocommit is on only when no transaction is open, so this is true when the insert failed
    // and SQLite itself ended the transaction.
    ended = !grown && sqlite3_get_autocommit(conn) != 0;
    // What a body that drops a result runs next: each statement on its own now.
    for (const char* sql : {"UPDATE kept SET v = 'after'", "INSERT INTO kept VALUES ('more')", "DELETE FROM kept"})
      refused.push_back(!execute(conn, sql));
    // The body reports success although its first update is already undone; the caller must get
    // the error, not this 1.
    return 1;
  });
  ASSERT_TRUE(ended) << "the full disk left the transaction open";
  EXPECT_EQ(refused, (std::vector<bool>{true, true, true}));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), kChangeNotSavedText);
  EXPECT_EQ(file.kept(), std::vector<std::string>{"before"});

  // A body that stops at a refused statement answers the same.
  auto stopped = in_transaction(file.conn, [&](sqlite3* conn) -> std::expected<void, std::string> {
    (void)execute(conn, "INSERT INTO big VALUES (zeroblob(100000))");
    return run_statement(conn, "UPDATE kept SET v = 'after'");
  });
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error(), kChangeNotSavedText);
  // Its own error is kept when nothing was refused.
  auto failed = in_transaction(file.conn, [&](sqlite3* conn) -> std::expected<void, std::string> {
    return run_statement(conn, "INSERT INTO big VALUES (zeroblob(100000))");
  });
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "database or disk is full");
  EXPECT_EQ(file.kept(), std::vector<std::string>{"before"});

  // Once the transaction is over, statements commit on their own again.
  EXPECT_TRUE(execute(file.conn, "INSERT INTO kept VALUES ('later')"));
  // The new row fits in the page `kept` already has, so the page limit does not stop it.
  EXPECT_EQ(file.kept(), (std::vector<std::string>{"before", "later"}));
}

// However a transaction ends, the connection's own statements commit again afterwards, and a
// transaction begun later commits its own changes.
TEST(Transaction, TheCommitGateGoesWithItsTransaction) {
  // `end` is a plain function pointer, so the lambdas below capture nothing. `kept` lists the `b`
  // values expected at the end, in order of `a`: 'in' is written with 1 and 'own' with 2.
  struct Case {
    const char* name;
    void (*end)(sqlite3* conn);
    std::vector<std::string> kept;
  };
  const Case cases[] = {
      {"committed",
       [](sqlite3* conn) {
         auto tx = Transaction::begin(conn, "BEGIN IMMEDIATE");
         (void)execute(conn, "INSERT INTO t VALUES (1, 'in')");
         EXPECT_TRUE(tx->commit());
       },
       {"in", "own"}},
      {"dropped",
       [](sqlite3* conn) {
         auto tx = Transaction::begin(conn, "BEGIN IMMEDIATE");
         (void)execute(conn, "INSERT INTO t VALUES (1, 'in')");
       },
       {"own"}},
      {"moved, then dropped",
       [](sqlite3* conn) {
         auto tx = Transaction::begin(conn, "BEGIN IMMEDIATE");
         (void)execute(conn, "INSERT INTO t VALUES (1, 'in')");
         // `moved` is destroyed before `tx`. The case expects the row 'in' to be gone and the
         // emptied `tx` to leave the connection able to commit.
         Transaction moved(std::move(*tx));
         EXPECT_FALSE(execute(conn, "COMMIT")) << "a COMMIT not its own passed the gate";
       },
       {"own"}},
      {"moved, then committed",
       [](sqlite3* conn) {
         auto tx = Transaction::begin(conn, "BEGIN IMMEDIATE");
         Transaction moved(std::move(*tx));
         (void)execute(conn, "INSERT INTO t VALUES (1, 'in')");
         EXPECT_TRUE(moved.commit());
       },
       {"in", "own"}},
      {"a read transaction",
       [](sqlite3* conn) {
         auto tx = Transaction::begin(conn, "BEGIN");
         (void)Statement::prepare(conn, "SELECT count(*) FROM t")->step();
       },
       {"own"}},
  };
  for (const Case& c : cases) {
    MemoryDb db;
    // Clears the fixture's six rows, so `kept` holds only what the case and the insert after it
    // wrote.
    execute_batch(db.conn, "DELETE FROM t");
    c.end(db.conn);
    EXPECT_TRUE(execute(db.conn, "INSERT INTO t VALUES (2, 'own')")) << c.name;
    std::vector<std::string> kept;
    auto stmt = Statement::prepare(db.conn, "SELECT b FROM t ORDER BY a");
    while (*stmt->step() == StepResult::Row) kept.push_back(*stmt->text(0));
    EXPECT_EQ(kept, c.kept) << c.name;
  }
}

}  // namespace
}  // namespace brindlemar
