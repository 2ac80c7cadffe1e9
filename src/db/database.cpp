#include "db/database.h"

#include <sqlite3.h>

#include <exception>

#include "db/migrations.h"
#include "db/schema.h"
#include "db/statement.h"
#include "db/template_catalogue.h"
#include "models/json_text.h"

namespace brindlemar {

DbGuard::DbGuard(Database& owner, std::unique_lock<std::mutex> lock)
    : owner_(&owner), lock_(std::move(lock)), conn_(owner.conn_), exceptions_at_entry_(std::uncaught_exceptions()) {}

DbGuard::DbGuard(DbGuard&& other) noexcept
    : owner_(other.owner_),
      lock_(std::move(other.lock_)),
      conn_(other.conn_),
      exceptions_at_entry_(other.exceptions_at_entry_) {
  other.owner_ = nullptr;
}

DbGuard::~DbGuard() {
  // Leaving by an exception means the body failed half way: later holders must know.
  if (owner_ && lock_.owns_lock() && std::uncaught_exceptions() > exceptions_at_entry_) owner_->poisoned_ = true;
}

Database::~Database() { sqlite3_close_v2(conn_); }

std::expected<DbGuard, std::string> Database::lock() {
  std::unique_lock<std::mutex> held(mutex_);
  if (poisoned_) return std::unexpected(std::string(kPoisonedLockText));
  return DbGuard(*this, std::move(held));
}

bool Database::poisoned() const {
  std::lock_guard<std::mutex> held(mutex_);
  return poisoned_;
}

namespace {

// Columns that files written by earlier versions may lack; each fails harmlessly where present.
constexpr const char* kAddedColumns[] = {
    "ALTER TABLE meeting_minutes ADD COLUMN name TEXT",
    "ALTER TABLE trusts ADD COLUMN auto_regenerate INTEGER DEFAULT 1",
    "ALTER TABLE templates ADD COLUMN trust_type TEXT DEFAULT 'all'",
    "ALTER TABLE templates ADD COLUMN category TEXT",
    "ALTER TABLE templates ADD COLUMN state_variations TEXT",
};

}  // namespace

std::expected<std::unique_ptr<Database>, std::string> open_database(const std::filesystem::path& path) {
  // SQLite takes a NUL-terminated UTF-8 name.
  const std::string utf8 = path.string();
  if (utf8.find('\0') != std::string::npos) return std::unexpected(std::string("path contains a NUL byte"));
  if (sanitize_utf8(utf8) != utf8) return std::unexpected("path is not valid UTF-8: " + sanitize_utf8(utf8));

  sqlite3* conn = nullptr;
  const int flags =
      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;
  if (sqlite3_open_v2(utf8.c_str(), &conn, flags, nullptr) != SQLITE_OK) {
    std::string message = sqlite_error(conn) + ": " + utf8;
    sqlite3_close_v2(conn);
    return std::unexpected(message);
  }
  auto fail = [&](std::string message) -> std::unexpected<std::string> {
    sqlite3_close_v2(conn);
    return std::unexpected(std::move(message));
  };
  if (sqlite3_busy_timeout(conn, 5000) != SQLITE_OK) return fail(sqlite_error(conn));
  // Debian's SQLite is built with foreign keys off; they must be on before the schema runs.
  int fk_enabled = 0;
  if (sqlite3_db_config(conn, SQLITE_DBCONFIG_ENABLE_FKEY, 1, &fk_enabled) != SQLITE_OK || fk_enabled != 1)
    return fail("could not enable foreign keys");
  // A commit deletes its journal; until the folder that held it is flushed, a power loss can bring
  // the journal back and the next open rolls the committed transaction back with it. EXTRA
  // flushes the folder after the deletion, before the commit returns.
  if (auto r = execute_batch(conn, "PRAGMA synchronous = EXTRA"); !r) return fail(r.error());
  // Overwritten personal values must not linger in free pages.
  if (auto r = execute_batch(conn, "PRAGMA secure_delete = ON"); !r) return fail(r.error());
  // A page cache of 16 MiB (SQLite's default is 2 MiB): a large transaction, such as a backup's
  // import, then writes its pages out once instead of spilling and reading them back.
  if (auto r = execute_batch(conn, "PRAGMA cache_size = -16384"); !r) return fail(r.error());

  auto db = std::make_unique<Database>(conn);
  auto guard = db->lock();
  // The tables, the added columns, the templates, the migrations and the indexes go in as one transaction: a
  // new folder's file is written with one synchronous commit instead of one for each of some
  // forty statements, and a start ended half-way leaves the file as it was. A file that is
  // already up to date only reads. The holder owns the connection now; on failure it releases it.
  auto opening = Transaction::begin(conn);
  if (!opening) return std::unexpected(opening.error());
  if (auto r = create_schema(conn); !r) return std::unexpected(r.error());
  for (const char* sql : kAddedColumns) (void)execute_batch(conn, sql);
  seed_templates(conn);
  apply_migrations(conn);
  if (auto r = create_indexes(conn); !r) return std::unexpected(r.error());
  if (auto r = opening->commit(); !r) return std::unexpected(r.error());
  return db;
}

}  // namespace brindlemar
