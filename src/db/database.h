// The holder of the program's one SQLite connection and its poisoning lock.
//
// A command body takes the lock once, through `read` or `write`, for its whole run; helpers that
// run statements for it receive the raw connection and never lock. When a body leaves with an
// exception while holding the lock, the lock is marked poisoned and every later `read`, `write`
// and `lock` answers the poisoned-lock text. The connection is opened without SQLite's own mutex,
// so this lock is the only guard on it. The statements a body runs are in db/statement.h and
// db/rows.h.
//
// The storage layer (src/db): owns the connection, the schema and its migrations; uses models and
// base only.
#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <utility>

#include "db/statement.h"

struct sqlite3;

namespace brindlemar {

inline constexpr const char* kPoisonedLockText = "poisoned lock: another task failed inside";

class Database;

class DbGuard {
 public:
  DbGuard(DbGuard&& other) noexcept;
  DbGuard& operator=(DbGuard&&) = delete;
  DbGuard(const DbGuard&) = delete;
  DbGuard& operator=(const DbGuard&) = delete;
  ~DbGuard();

  sqlite3* conn() const { return conn_; }

 private:
  friend class Database;
  DbGuard(Database& owner, std::unique_lock<std::mutex> lock);

  Database* owner_;
  std::unique_lock<std::mutex> lock_;
  sqlite3* conn_;
  int exceptions_at_entry_;
};

class Database {
 public:
  explicit Database(sqlite3* conn) : conn_(conn) {}
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;
  ~Database();

  // Takes the lock; fails with kPoisonedLockText when an earlier holder failed inside. For the
  // storage layer and tests; services use `read` and `write`.
  std::expected<DbGuard, std::string> lock();

  bool poisoned() const;

  // The one write path for changes of more than one statement: takes the lock, opens
  // BEGIN IMMEDIATE, runs `body(conn)` (returning std::expected<T, std::string>) and commits when
  // it succeeds. A failing body, or a failing COMMIT, rolls back and answers the error text, so the
  // lock is never released inside an open transaction.
  template <class Body>
  auto write(Body&& body) -> std::invoke_result_t<Body, sqlite3*>;

  // Takes the lock and runs `body(conn)` (returning std::expected<T, std::string>) without a
  // transaction: for reads, and for a change that is one statement (SQLite runs each statement
  // atomically) or whose earlier statements must stand when a later one fails. A poisoned lock
  // answers its text and `body` does not run.
  template <class Body>
  auto read(Body&& body) -> std::invoke_result_t<Body, sqlite3*>;

 private:
  friend class DbGuard;
  mutable std::mutex mutex_;
  sqlite3* conn_;
  bool poisoned_ = false;
};

template <class Body>
auto Database::write(Body&& body) -> std::invoke_result_t<Body, sqlite3*> {
  using Result = std::invoke_result_t<Body, sqlite3*>;
  auto guard = lock();
  if (!guard) return Result(std::unexpect, guard.error());
  return in_transaction(guard->conn(), std::forward<Body>(body));
}

template <class Body>
auto Database::read(Body&& body) -> std::invoke_result_t<Body, sqlite3*> {
  using Result = std::invoke_result_t<Body, sqlite3*>;
  auto guard = lock();
  if (!guard) return Result(std::unexpect, guard.error());
  return std::forward<Body>(body)(guard->conn());
}

// Opens (creating when missing) the database file and brings its schema up to date: base tables,
// the added columns, the template catalogue when empty, then the numbered migrations.
std::expected<std::unique_ptr<Database>, std::string> open_database(const std::filesystem::path& path);

}  // namespace brindlemar
