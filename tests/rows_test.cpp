// The database access forms the services use: bound arguments, the row reader and its rules for
// a bad row or a failing step, one-value queries, a statement run once per row, and the lock's
// read path.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "db/database.h"
#include "db/rows.h"
#include "db/statement.h"

namespace brindlemar {
namespace {

// fail_at(x): an error while stepping when x is 'stop', so a test can break a step mid-list.
void fail_at(sqlite3_context* context, int, sqlite3_value** args) {
  // SQLite returns a null pointer here for an SQL NULL, which must be tested before a std::string
  // is built from it. A NULL therefore yields 1, like other text.
  const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(args[0]));
  if (text && std::string(text) == "stop") sqlite3_result_error(context, "stepping failed here", -1);
  else sqlite3_result_int(context, 1);
}

// An in-memory database that each test builds anew, so an update or insert in one test cannot
// reach another. The fail_at function belongs to this connection and has to be registered before a
// query names it.
struct FailingRowsDb {
  sqlite3* conn = nullptr;
  FailingRowsDb() {
    sqlite3_open(":memory:", &conn);
    sqlite3_create_function(conn, "fail_at", 1, SQLITE_UTF8, nullptr, &fail_at, nullptr, nullptr);
    // Rows in rowid order: a readable row, one with a NULL name, a readable one, the step that
    // fails, and one more that only an unbroken list would reach.
    execute_batch(conn,
                  "CREATE TABLE p (name, note TEXT);"
                  "INSERT INTO p VALUES ('Ann', 'a'), (NULL, 'b'), ('Bob', 'c'), ('Cy', 'stop'), ('Dee', 'd');");
  }
  ~FailingRowsDb() { sqlite3_close(conn); }
};

// The row mapper handed to read_rows. A NULL name comes back as an error, which is how a row turns
// bad; the rule passed with it then decides what becomes of the list.
std::expected<std::string, std::string> name_of(const Statement& row) { return row.text(0); }

// Flattens a result into one string, so a case can expect either a list or an error. Each name
// ends in a semicolon, and an empty list gives an empty string.
std::string outcome(const std::expected<std::vector<std::string>, std::string>& rows) {
  if (!rows) return "error: " + rows.error();
  std::string out;
  for (const auto& name : *rows) out += name + ";";
  return out;
}

TEST(RowReader, EachRuleTreatsABadRowAndAFailingStepAsItSays) {
  FailingRowsDb db;
  constexpr std::string_view kAll = "SELECT name FROM p ORDER BY rowid";
  // Rowid order is the table's own order, so SQLite needs no sort and hands out rows as it finds
  // them. Ann, the NULL row and Bob arrive before fail_at meets 'stop' on the fourth; a sort would
  // hit the error before any row came out.
  constexpr std::string_view kToTheBrokenStep = "SELECT name FROM p WHERE fail_at(note) ORDER BY rowid";
  struct Case {
    std::string_view sql;
    RowRule rule;
    std::string expected;
  };
  // On a bad row, Fail ends with its error while the other two rules drop it. They part at a
  // failing step: Skip gives up the whole list with the error, and SkipAndStop keeps what it had,
  // Ann and Bob, without reaching Dee.
  const Case cases[] = {
      {kAll, RowRule::Fail, "error: Invalid column type Null at index: 0, name: name"},
      {kAll, RowRule::Skip, "Ann;Bob;Cy;Dee;"},
      {kAll, RowRule::SkipAndStop, "Ann;Bob;Cy;Dee;"},
      {kToTheBrokenStep, RowRule::Skip, "error: stepping failed here"},
      {kToTheBrokenStep, RowRule::SkipAndStop, "Ann;Bob;"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(outcome(read_rows(db.conn, c.sql, {}, c.rule, name_of)), c.expected)
        << c.sql << " rule " << static_cast<int>(c.rule);
}

// Wrong argument counts and unknown tables fail before there is a row to skip, so even SkipAndStop
// must report them and not return an empty list.
TEST(RowReader, AStatementThatCannotBeBoundFailsUnderEveryRule) {
  FailingRowsDb db;
  for (RowRule rule : {RowRule::Fail, RowRule::Skip, RowRule::SkipAndStop}) {
    EXPECT_EQ(outcome(read_rows(db.conn, "SELECT name FROM p WHERE note = ?", {"a", "b"}, rule, name_of)),
              "error: Wrong number of parameters passed to query. Got 2, needed 1");
    EXPECT_EQ(outcome(read_rows(db.conn, "SELECT name FROM missing", {}, rule, name_of)),
              "error: no such table: missing");
  }
}

TEST(QueryValue, ReadsTheFirstColumnOfTheFirstRowAsItsType) {
  FailingRowsDb db;
  EXPECT_EQ(query_value<std::string>(db.conn, "SELECT name FROM p WHERE note = ?1", {"c"}), "Bob");
  EXPECT_EQ(query_value<std::int64_t>(db.conn, "SELECT COUNT(*) FROM p"), 5);
  // The same NULL is a value for an optional and an error for a plain string.
  EXPECT_EQ(query_value<std::optional<std::string>>(db.conn, "SELECT name FROM p WHERE note = 'b'"), std::nullopt);
  EXPECT_EQ(query_value<std::string>(db.conn, "SELECT name FROM p WHERE note = 'b'").error(),
            "Invalid column type Null at index: 0, name: name");
  // No row at all is a separate error from a row holding NULL.
  EXPECT_EQ(query_value<std::string>(db.conn, "SELECT name FROM p WHERE note = 'none'").error(),
            "Query returned no rows");
  // The number fits SQLite's 64-bit integer but exceeds 2147483647, the largest int32_t; it is
  // refused, not truncated.
  EXPECT_EQ(query_value<std::int32_t>(db.conn, "SELECT 5000000000").error(),
            "Integer 5000000000 out of range at index 0");
}

TEST(BoundArguments, EachKindBindsAsItsStorageClass) {
  FailingRowsDb db;
  const std::optional<std::string> absent;
  const std::optional<std::string> present = "kept";
  const std::string text = "t";
  struct Case {
    SqlArg arg;
    std::string type;
  };
  const Case cases[] = {
      {SqlArg(text), "text:t"},       {SqlArg("literal"), "text:literal"},
      {SqlArg(true), "integer:1"},    {SqlArg(std::int64_t{-7}), "integer:-7"},
      {SqlArg(2.5), "real:2.5"},      {SqlArg(absent), "null:"},
      {SqlArg(present), "text:kept"}, {SqlArg(std::nullopt), "null:"},
  };
  for (const Case& c : cases) {
    // Both uses of ?1 share one binding. COALESCE is needed because joining NULL with || gives
    // NULL, which would hide the type; with it an absent value reads "null:".
    auto stmt = prepare_bound(db.conn, "SELECT typeof(?1) || ':' || COALESCE(?1, '')", {c.arg});
    ASSERT_TRUE(stmt) << stmt.error();
    ASSERT_TRUE(stmt->step_row());
    EXPECT_EQ(stmt->text(0), c.type);
  }
}

TEST(Execute, CountsChangedRowsAndRunReusesOneStatement) {
  FailingRowsDb db;
  // Ann and Bob match, so the count is 2. Their notes become 'x', which keeps them out of the 'y'
  // query below.
  EXPECT_EQ(execute(db.conn, "UPDATE p SET note = ?1 WHERE name IN (?2, ?3)", {"x", "Ann", "Bob"}), 2);
  EXPECT_EQ(execute(db.conn, "SELECT 1").error(), "Execute returned results - did you mean to call query?");

  auto insert = Statement::prepare(db.conn, "INSERT INTO p VALUES (?1, ?2)");
  ASSERT_TRUE(insert);
  for (int i = 0; i < 3; ++i) {
    const std::string name = "n" + std::to_string(i);  // ends before the next run: nothing may keep it
    // Each run has to leave the statement ready for fresh arguments, since it is prepared only
    // once.
    ASSERT_TRUE(insert->run({name, "y"}));
  }
  EXPECT_EQ(insert->run({"only one"}).error(), "Wrong number of parameters passed to query. Got 1, needed 2");
  EXPECT_EQ(
      outcome(read_rows(db.conn, "SELECT name FROM p WHERE note = 'y' ORDER BY rowid", {}, RowRule::Fail, name_of)),
      "n0;n1;n2;");
}

TEST(DatabaseRead, RunsUnderTheLockAndRefusesOnceItIsPoisoned) {
  sqlite3* conn = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &conn), SQLITE_OK);
  Database db(conn);
  EXPECT_EQ(db.read([](sqlite3* c) { return query_value<std::int64_t>(c, "SELECT 41 + 1"); }), 42);

  // The exception must pass through read to the caller, and leaving the callback this way is what
  // poisons the lock for the next call.
  EXPECT_THROW((void)db.read([](sqlite3*) -> std::expected<void, std::string> { throw std::runtime_error("boom"); }),
               std::runtime_error);
  bool ran = false;
  auto refused = db.read([&](sqlite3*) -> std::expected<void, std::string> {
    ran = true;
    return {};
  });
  // The flag shows that the refusal comes before the callback, not from its result.
  EXPECT_FALSE(ran);
  EXPECT_EQ(refused.error(), kPoisonedLockText);
}

}  // namespace
}  // namespace brindlemar
