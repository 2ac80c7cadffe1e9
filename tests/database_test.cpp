// Opening the database file, its failures, the connection's settings, and the poisoning lock.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <fstream>
#include <stdexcept>
#include <string>

#include "db/database.h"
#include "support/ordinary_user.h"
#include "support/sqlite_file.h"
#include "support/test_db.h"

namespace brindlemar::testing {
namespace {

void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

TEST(Database, ConnectionSettings) {
  TestApp app;
  auto guard = app.db().lock();
  ASSERT_TRUE(guard);
  sqlite3* conn = (*guard).conn();
  EXPECT_EQ(query_value(conn, "PRAGMA foreign_keys"), "1");
  EXPECT_EQ(query_value(conn, "PRAGMA busy_timeout"), "5000");
  // Overwritten personal values must not stay readable in free pages.
  EXPECT_EQ(query_value(conn, "PRAGMA secure_delete"), "1");
}

// Every buffer of the connection comes from the C library's allocator, whose freed blocks the
// programs clear: none from SQLite's own slab, which would keep what it held until reused. The
// system's SQLite is built without that slab and on the system allocator; a build with either
// would need the connection configured.
TEST(Database, TakesNoBufferFromSqlitesOwnSlab) {
  TestApp app;
  const nlohmann::json trust = app.ok("create_trust", {{"name", "Slab"}, {"trustType", "living"}});
  for (int i = 0; i < 20; ++i)
    app.ok("create_entity", {{"entityType", "beneficiary"},
                             {"trustId", trust["id"]},
                             {"name", "B" + std::to_string(i)},
                             {"data", {{"address", "entered before any passphrase " + std::to_string(i)}}}});
  (void)app.ok("get_entities", {{"trustId", trust["id"]}});
  auto guard = app.db().lock();
  ASSERT_TRUE(guard);
  int used = -1, high = -1, hits = -1, missed = -1;
  ASSERT_EQ(sqlite3_db_status(guard->conn(), SQLITE_DBSTATUS_LOOKASIDE_USED, &used, &high, 0), SQLITE_OK);
  ASSERT_EQ(sqlite3_db_status(guard->conn(), SQLITE_DBSTATUS_LOOKASIDE_HIT, &missed, &hits, 0), SQLITE_OK);
  EXPECT_EQ(high, 0);
  EXPECT_EQ(hits, 0);
}

TEST(Database, UnopenablePathsNameSqlitesMessageAndThePath) {
  TempDir dir;
  write_file(dir.path() / "plain-file", "x");
  std::vector<std::filesystem::path> paths = {
      dir.path() / "missing" / "brindlemar.db",     // directory does not exist
      dir.path() / "plain-file" / "brindlemar.db",  // "directory" is a file
      "/proc/brindlemar-test.db",                   // not writable, even for root
  };
  for (const auto& path : paths) {
    auto db = open_database(path);
    ASSERT_FALSE(db) << path;
    EXPECT_EQ(db.error(), "unable to open database file: " + path.string());
    EXPECT_FALSE(std::filesystem::exists(path)) << path;
  }
}

TEST(Database, AFolderTheUserMayNotWriteIsRefused) {
  TempDir dir;
  const auto locked = dir.path() / "read-only";
  std::filesystem::create_directory(locked);
  ::chmod(locked.c_str(), 0555);
  hand_to_ordinary_user(dir.path());
  const auto path = locked / "brindlemar.db";
  {
    auto user = OrdinaryUser::become();
    if (!user) GTEST_SKIP() << user.error();
    auto db = open_database(path);
    ASSERT_FALSE(db);
    EXPECT_EQ(db.error(), "unable to open database file: " + path.string());
  }
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(Database, PathThatIsNotUtf8IsRefused) {
  TempDir dir;
  const auto path = dir.path() / "caf\xE9.db";
  auto db = open_database(path);
  ASSERT_FALSE(db);
  EXPECT_TRUE(db.error().starts_with("path is not valid UTF-8: ")) << db.error();
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(Database, FileThatIsNotADatabaseIsRefusedAndLeftAsItWas) {
  TempDir dir;
  const std::string contents[] = {
      "Some notes the user keeps here.\n",
      std::string(8192, 'z'),
  };
  for (const auto& bytes : contents) {
    const auto path = dir.path() / "brindlemar.db";
    write_file(path, bytes);
    auto db = open_database(path);
    ASSERT_FALSE(db);
    EXPECT_EQ(db.error(), "file is not a database");
    EXPECT_TRUE(read_file_bytes(path) == bytes);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "brindlemar.db-journal"));
  }
}

TEST(Database, AnExceptionInsideTheLockPoisonsIt) {
  TempDir dir;
  auto db = open_database(dir.path() / "brindlemar.db");
  ASSERT_TRUE(db) << db.error();
  Database& database = **db;

  // A guard released normally, or one that sees an exception handled inside its scope, leaves
  // the lock usable.
  {
    auto guard = database.lock();
    ASSERT_TRUE(guard);
  }
  {
    auto guard = database.lock();
    ASSERT_TRUE(guard);
    try {
      throw std::runtime_error("handled");
    } catch (const std::exception&) {
    }
  }
  ASSERT_TRUE(database.lock());

  const auto failing_body = [&] {
    auto guard = database.lock();
    if (!guard) return;
    throw std::runtime_error("body failed half way");
  };
  EXPECT_THROW(failing_body(), std::runtime_error);

  EXPECT_TRUE(database.poisoned());
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto again = database.lock();
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), "poisoned lock: another task failed inside");
  }
}

}  // namespace
}  // namespace brindlemar::testing
