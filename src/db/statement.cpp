/*
 * Wraps SQLite's C calls so that each failure comes back as a text and each prepared statement is
 * finalized by its owner. A Statement owns its sqlite3_stmt and only borrows the connection; the
 * free functions prepare one, bind it, and run it or hand it back. Steps go through stepped, which
 * turns a commit that is stored but not confirmed into success. Error texts come from the
 * connection's latest error, so they are taken before another call can replace it. A Transaction
 * puts a commit hook on the connection while it is open and sends its BEGIN, COMMIT and ROLLBACK
 * through execute_batch.
 */
#include "db/statement.h"

#include "base/unconfirmed_storage.h"
#include "models/utf8.h"

#include <sqlite3.h>

#include <fmt/format.h>

#include <limits>
#include <vector>

namespace brindlemar {

namespace {

// These words go into the column type errors. Blob needs no case of its own, as it is the one
// storage class left after the four named.
const char* storage_class_name(int type) {
  switch (type) {
    case SQLITE_NULL: return "Null";
    case SQLITE_INTEGER: return "Integer";
    case SQLITE_FLOAT: return "Real";
    case SQLITE_TEXT: return "Text";
    default: return "Blob";
  }
}

// For calls that answer SQLITE_OK on success; SQLITE_DONE or SQLITE_ROW would count as a failure
// here.
std::expected<void, std::string> bind_result(sqlite3* conn, int rc) {
  if (rc == SQLITE_OK) return {};
  return std::unexpected(sqlite_error(conn));
}

// With `synchronous = EXTRA` SQLite deletes the journal at commit and then flushes its folder;
// once the journal is gone the transaction is committed, yet a failed flush still makes the
// commit answer SQLITE_IOERR_DIR_FSYNC. Such a change is in the file: it is kept and noted as
// unconfirmed, never reported as failed. Only a statement that writes can commit.
bool committed_unconfirmed(sqlite3* conn, sqlite3_stmt* stmt, int rc) {
  // Success codes leave first, because after a successful call the connection's extended error
  // code is not meaningful and could belong to an earlier failure.
  if (rc == SQLITE_OK || rc == SQLITE_DONE || rc == SQLITE_ROW) return false;
  // rc may hold only the general SQLITE_IOERR, so the exact code is asked of the connection. With
  // autocommit off the transaction is still open, hence nothing has been committed yet.
  if (sqlite3_extended_errcode(conn) != SQLITE_IOERR_DIR_FSYNC || sqlite3_get_autocommit(conn) == 0) return false;
  // SQLite counts COMMIT itself as read-only, so a COMMIT statement does not pass this test.
  // Transaction::commit therefore asks again with a null statement.
  return stmt == nullptr || sqlite3_stmt_readonly(stmt) == 0;
}

// Takes the note as well as testing, so it is for the first report of a failure. Statement::reset
// uses the plain test, since a reset only repeats what the step already said.
bool stored_unconfirmed(sqlite3* conn, sqlite3_stmt* stmt, int rc) {
  if (!committed_unconfirmed(conn, stmt, rc)) return false;
  note_unconfirmed_storage();
  return true;
}

// A step's answer, a commit stored unconfirmed taken as done.
int stepped(sqlite3* conn, sqlite3_stmt* stmt) {
  const int rc = sqlite3_step(stmt);
  return stored_unconfirmed(conn, stmt, rc) ? SQLITE_DONE : rc;
}

}  // namespace

// Returns a copy, because SQLite owns the message and may overwrite it on the next call. A null
// connection is what SQLite hands out when it cannot allocate one, hence the fallback text.
std::string sqlite_error(sqlite3* conn) {
  const char* msg = conn ? sqlite3_errmsg(conn) : nullptr;
  return msg ? std::string(msg) : std::string("out of memory");
}

// Compiles the first statement in the text and does not look at what follows it; execute_batch is
// the one for several. The length is passed along, so the view needs no terminating zero.
std::expected<Statement, std::string> Statement::prepare(sqlite3* conn, std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  const int rc = sqlite3_prepare_v2(conn, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(stmt);
    return std::unexpected(sqlite_error(conn));
  }
  // Blank text or a lone comment compiles without error to a null statement, which must not reach
  // the bind and step calls.
  if (stmt == nullptr) return std::unexpected(std::string("empty SQL statement"));
  return Statement(conn, stmt);
}

// The source keeps a null statement, and finalizing null does nothing, so the handle is finalized
// once.
Statement::Statement(Statement&& other) noexcept : conn_(other.conn_), stmt_(other.stmt_) { other.stmt_ = nullptr; }

// The statement held so far is finalized before its pointer is overwritten. Without the self test,
// assigning an object to itself would finalize the handle it goes on using.
Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    sqlite3_finalize(stmt_);
    conn_ = other.conn_;
    stmt_ = other.stmt_;
    other.stmt_ = nullptr;
  }
  return *this;
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

// A view with a null data pointer binds NULL, while an empty std::string binds an empty text.
std::expected<void, std::string> Statement::bind_text(int index, std::string_view value) {
  return bind_result(conn_,
                     sqlite3_bind_text64(stmt_, index, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
}

std::expected<void, std::string> Statement::bind_optional_text(int index, const std::optional<std::string>& value) {
  return value ? bind_text(index, *value) : bind_null(index);
}

std::expected<void, std::string> Statement::bind_int(int index, std::int64_t value) {
  return bind_result(conn_, sqlite3_bind_int64(stmt_, index, value));
}

std::expected<void, std::string> Statement::bind_optional_int(int index, std::optional<std::int64_t> value) {
  return value ? bind_int(index, *value) : bind_null(index);
}

std::expected<void, std::string> Statement::bind_double(int index, double value) {
  return bind_result(conn_, sqlite3_bind_double(stmt_, index, value));
}

std::expected<void, std::string> Statement::bind_optional_double(int index, std::optional<double> value) {
  return value ? bind_double(index, *value) : bind_null(index);
}

std::expected<void, std::string> Statement::bind_null(int index) {
  return bind_result(conn_, sqlite3_bind_null(stmt_, index));
}

std::string parameter_count_text(int got, int needed) {
  return fmt::format("Wrong number of parameters passed to query. Got {}, needed {}", got, needed);
}

// Without copying, SQLite keeps pointers into the caller's texts, so the caller of this method has
// to clear the bindings before those texts go away, as run does.
std::expected<void, std::string> Statement::bind_args(std::span<const SqlArg> args, bool copy_texts) {
  const sqlite3_destructor_type texts = copy_texts ? SQLITE_TRANSIENT : SQLITE_STATIC;
  const int needed = sqlite3_bind_parameter_count(stmt_);
  // SQLite reads an unbound parameter as NULL without complaint, so two arguments for three
  // parameters would otherwise run with a NULL in the third. The number needed is the highest
  // parameter index: ?1 used twice counts once.
  if (static_cast<int>(args.size()) != needed)
    return std::unexpected(parameter_count_text(static_cast<int>(args.size()), needed));
  int index = 1;
  for (const SqlArg& arg : args) {
    const SqlArg::Value& v = arg.value();
    int rc = SQLITE_OK;
    // Whatever is not text, integer or real is std::monostate, the value of an absent optional,
    // and binds NULL in the last branch.
    if (const auto* text = std::get_if<std::string_view>(&v))
      rc = sqlite3_bind_text64(stmt_, index, text->data(), text->size(), texts, SQLITE_UTF8);
    else if (const auto* integer = std::get_if<std::int64_t>(&v)) rc = sqlite3_bind_int64(stmt_, index, *integer);
    else if (const auto* real = std::get_if<double>(&v)) rc = sqlite3_bind_double(stmt_, index, *real);
    else rc = sqlite3_bind_null(stmt_, index);
    if (auto bound = bind_result(conn_, rc); !bound) return bound;
    ++index;
  }
  return {};
}

std::expected<void, std::string> Statement::bind_all(std::span<const SqlArg> args) { return bind_args(args, true); }

std::expected<void, std::string> Statement::run(std::span<const SqlArg> args) {
  sqlite3_reset(stmt_);  // reports the previous run's failure again, which its caller handled
  std::expected<void, std::string> result = bind_args(args, false);
  // A failed bind skips the step. One step is enough only for a statement that gives no rows; a
  // row is not SQLITE_DONE and counts as a failure.
  if (result && stepped(conn_, stmt_) != SQLITE_DONE) result = std::unexpected(sqlite_error(conn_));
  // Done after a failure too, since some texts may already be bound by pointer. The error text was
  // copied into result before this call.
  sqlite3_clear_bindings(stmt_);
  return result;
}

// Moves one row only; further rows are left unread and are not an error.
std::expected<void, std::string> Statement::step_row() {
  auto stepped = step();
  if (!stepped) return std::unexpected(stepped.error());
  if (*stepped == StepResult::Done) return std::unexpected(std::string(kNoRowsText));
  return {};
}

std::expected<StepResult, std::string> Statement::step() {
  const int rc = stepped(conn_, stmt_);
  if (rc == SQLITE_ROW) return StepResult::Row;
  if (rc == SQLITE_DONE) return StepResult::Done;
  return std::unexpected(sqlite_error(conn_));
}

// The count belongs to the connection's latest INSERT, UPDATE or DELETE. After another kind of
// statement, such as CREATE TABLE, it is still the count of an earlier change.
std::expected<int, std::string> Statement::execute() {
  auto stepped = step();
  if (!stepped) return std::unexpected(stepped.error());
  if (*stepped == StepResult::Row)
    return std::unexpected(std::string("Execute returned results - did you mean to call query?"));
  return sqlite3_changes(conn_);
}

std::expected<void, std::string> Statement::reset() {
  const int rc = sqlite3_reset(stmt_);
  // The reset reports the last step's failure again: a commit that step took as stored is done
  // (and was noted as unconfirmed then).
  if (committed_unconfirmed(conn_, stmt_, rc)) return {};
  return bind_result(conn_, rc);
}

// SQLite can return a null column name when memory runs out, and fmt does not accept a null
// string.
std::string Statement::type_error(int index) const {
  const char* name = sqlite3_column_name(stmt_, index);
  return fmt::format("Invalid column type {} at index: {}, name: {}",
                     storage_class_name(sqlite3_column_type(stmt_, index)), index, name ? name : "");
}

bool Statement::is_null(int index) const { return sqlite3_column_type(stmt_, index) == SQLITE_NULL; }

std::expected<std::string_view, std::string> Statement::text_view(int index) const {
  // One call for the column, then the value's own readers: each column call of its own would
  // check the statement and its connection's error state again.
  sqlite3_value* column = sqlite3_column_value(stmt_, index);
  // Tested before the text is asked for, because sqlite3_value_text converts: an integer 12 would
  // come back as the text 12 instead of an error.
  if (sqlite3_value_type(column) != SQLITE_TEXT) return std::unexpected(type_error(index));
  const auto* data = reinterpret_cast<const char*>(sqlite3_value_text(column));
  // The byte count is read after the text, once the value is in UTF-8, so the two agree. Using the
  // count also keeps zero bytes inside the text.
  const std::string_view value(data ? data : "", static_cast<std::size_t>(sqlite3_value_bytes(column)));
  // SQLite stores the bytes of a text without checking them, so invalid UTF-8 can be in a column.
  if (!is_valid_utf8(value))
    return std::unexpected(fmt::format("Conversion error from type Text at index: {}, invalid utf-8 sequence", index));
  return value;
}

std::expected<std::string, std::string> Statement::text(int index) const {
  auto value = text_view(index);
  if (!value) return std::unexpected(std::move(value.error()));
  return std::string(*value);
}

// NULL is handled first because text refuses it as a wrong type. Other mismatches remain errors
// and do not turn into an absent value; the other optional reads keep the same rule.
std::expected<std::optional<std::string>, std::string> Statement::optional_text(int index) const {
  if (is_null(index)) return std::optional<std::string>{};
  auto value = text(index);
  if (!value) return std::unexpected(value.error());
  return std::optional<std::string>(std::move(*value));
}

std::expected<std::int64_t, std::string> Statement::int64(int index) const {
  // sqlite3_column_int64 converts instead of failing: a real 2.7 would read as 2 and the text abc
  // as 0.
  if (sqlite3_column_type(stmt_, index) != SQLITE_INTEGER) return std::unexpected(type_error(index));
  return static_cast<std::int64_t>(sqlite3_column_int64(stmt_, index));
}

std::expected<std::optional<std::int64_t>, std::string> Statement::optional_int64(int index) const {
  if (is_null(index)) return std::optional<std::int64_t>{};
  auto value = int64(index);
  if (!value) return std::unexpected(value.error());
  return std::optional<std::int64_t>(*value);
}

std::expected<std::int32_t, std::string> Statement::int32(int index) const {
  auto value = int64(index);
  if (!value) return std::unexpected(value.error());
  // 2147483647 passes and 2147483648 is refused; the cast alone would turn the latter into a
  // negative number.
  if (*value < std::numeric_limits<std::int32_t>::min() || *value > std::numeric_limits<std::int32_t>::max())
    return std::unexpected(fmt::format("Integer {} out of range at index {}", *value, index));
  return static_cast<std::int32_t>(*value);
}

std::expected<std::optional<std::int32_t>, std::string> Statement::optional_int32(int index) const {
  if (is_null(index)) return std::optional<std::int32_t>{};
  auto value = int32(index);
  if (!value) return std::unexpected(value.error());
  return std::optional<std::int32_t>(*value);
}

std::expected<std::optional<double>, std::string> Statement::optional_double(int index) const {
  const int type = sqlite3_column_type(stmt_, index);
  if (type == SQLITE_NULL) return std::optional<double>{};
  // An integer column value reads as the float of the same amount.
  if (type == SQLITE_FLOAT || type == SQLITE_INTEGER) return std::optional<double>(sqlite3_column_double(stmt_, index));
  return std::unexpected(type_error(index));
}

// Only 0 is false, so 2 and -1 read as true. NULL is an error here.
std::expected<bool, std::string> Statement::boolean(int index) const {
  auto value = int64(index);
  if (!value) return std::unexpected(value.error());
  return *value != 0;
}

std::expected<std::optional<bool>, std::string> Statement::optional_bool(int index) const {
  if (is_null(index)) return std::optional<bool>{};
  auto value = boolean(index);
  if (!value) return std::unexpected(value.error());
  return std::optional<bool>(*value);
}

std::expected<Statement, std::string> prepare_bound(sqlite3* conn, std::string_view sql,
                                                    std::initializer_list<SqlArg> args) {
  auto stmt = Statement::prepare(conn, sql);
  if (!stmt) return std::unexpected(stmt.error());
  // The texts must be copied, because the statement is stepped after this call, when temporaries
  // in the argument list may be gone.
  if (auto bound = stmt->bind_all(std::span<const SqlArg>(args.begin(), args.size())); !bound)
    return std::unexpected(bound.error());
  return stmt;
}

namespace {

std::expected<int, std::string> execute_bound(sqlite3* conn, std::string_view sql, std::span<const SqlArg> args) {
  auto stmt = Statement::prepare(conn, sql);
  if (!stmt) return std::unexpected(stmt.error());
  if (auto bound = stmt->bind_all(args); !bound) return std::unexpected(bound.error());
  auto changed = stmt->execute();
  if (!changed) return changed;
  // Ends the run and gives a failure that shows up only at the reset a chance to be returned. The
  // change count was taken before it.
  if (auto reset = stmt->reset(); !reset) return std::unexpected(reset.error());
  return changed;
}

}  // namespace

std::expected<int, std::string> execute(sqlite3* conn, std::string_view sql, std::initializer_list<SqlArg> args) {
  return execute_bound(conn, sql, std::span<const SqlArg>(args.begin(), args.size()));
}

std::expected<void, std::string> run_statement(sqlite3* conn, std::string_view sql,
                                               std::initializer_list<SqlArg> args) {
  auto changed = execute(conn, sql, args);
  if (!changed) return std::unexpected(std::move(changed.error()));
  return {};
}

std::expected<int, std::string> execute_sql(sqlite3* conn, std::string_view sql,
                                            std::initializer_list<std::string_view> params) {
  const std::vector<SqlArg> args(params.begin(), params.end());
  return execute_bound(conn, sql, args);
}

// Compiles and runs one statement per round, so a later statement can use a table that an earlier
// one created. What already ran is not undone on a failure.
std::expected<void, std::string> execute_batch(sqlite3* conn, std::string_view sql) {
  const char* cursor = sql.data();
  const char* end = sql.data() + sql.size();
  while (cursor < end) {
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    const int rc = sqlite3_prepare_v2(conn, cursor, static_cast<int>(end - cursor), &stmt, &tail);
    if (rc != SQLITE_OK) {
      sqlite3_finalize(stmt);
      return std::unexpected(sqlite_error(conn));
    }
    // The tail starts just past the compiled statement, so each round picks up where the last one
    // ended.
    cursor = tail ? tail : end;
    if (stmt == nullptr) continue;  // only white space or comments were left
    int step_rc;
    while ((step_rc = stepped(conn, stmt)) == SQLITE_ROW) {
    }
    // Finalizing keeps the error of the failed step on the connection, so the text below, and the
    // extended code that Transaction::commit reads, are still those of the step.
    sqlite3_finalize(stmt);
    if (step_rc != SQLITE_DONE) return std::unexpected(sqlite_error(conn));
  }
  return {};
}

// Shared by the transaction and its commit hook, which holds a plain pointer to it; refused counts
// the commits turned back.
struct Transaction::CommitGate {
  bool own_commit = false;  // set just before the transaction's own COMMIT
  int refused = 0;
};

namespace {

// The commit hook: a non-zero answer turns the commit into a rollback.
int gate_commit(void* arg) {
  auto* gate = static_cast<Transaction::CommitGate*>(arg);
  if (gate->own_commit) return 0;
  ++gate->refused;
  return 1;
}

// Rolls back and checks that the connection really left the transaction: a ROLLBACK refused
// while statements are still running is retried once they are reset, so a failed write never
// leaves the connection inside a transaction that a later command would join.
void roll_back(sqlite3* conn) {
  // Autocommit on means that no transaction is open, and a ROLLBACK would only fail.
  if (sqlite3_get_autocommit(conn)) return;
  if (execute_batch(conn, "ROLLBACK") || sqlite3_get_autocommit(conn)) return;
  // This resets each statement of the connection, including those that callers still hold, so
  // their current rows are gone afterwards.
  for (sqlite3_stmt* stmt = sqlite3_next_stmt(conn, nullptr); stmt != nullptr; stmt = sqlite3_next_stmt(conn, stmt))
    sqlite3_reset(stmt);
  (void)execute_batch(conn, "ROLLBACK");
}

}  // namespace

std::expected<Transaction, std::string> Transaction::begin(sqlite3* conn, std::string_view begin_sql) {
  auto gate = std::make_unique<CommitGate>();
  if (auto r = execute_batch(conn, begin_sql); !r) return std::unexpected(r.error());
  // Installed only after BEGIN succeeded; otherwise a failed begin would leave the hook pointing
  // at a gate that has been freed.
  sqlite3_commit_hook(conn, gate_commit, gate.get());
  return Transaction(conn, std::move(gate));
}

Transaction::Transaction(sqlite3* conn, std::unique_ptr<CommitGate> gate) : conn_(conn), gate_(std::move(gate)) {}

// A null conn_ marks an object with nothing left to undo, so the destructor of the moved-from one
// leaves the hook and the transaction alone.
Transaction::Transaction(Transaction&& other) noexcept : conn_(other.conn_), gate_(std::move(other.gate_)) {
  other.conn_ = nullptr;
}

// Takes the hook off while the gate still exists and makes the destructor a no-op.
void Transaction::end() {
  sqlite3_commit_hook(conn_, nullptr, nullptr);
  conn_ = nullptr;
}

Transaction::~Transaction() {
  if (!conn_) return;
  roll_back(conn_);
  end();
}

// To be asked before commit, which clears conn_ and so makes the answer false.
bool Transaction::refused_a_commit() const {
  return conn_ != nullptr && gate_->refused > 0 && sqlite3_get_autocommit(conn_) != 0;
}

std::expected<void, std::string> Transaction::commit() {
  sqlite3* conn = conn_;
  if (sqlite3_get_autocommit(conn) != 0) {
    // SQLite ended the transaction itself: a COMMIT would only say that none is active.
    end();
    return std::unexpected(std::string(kChangeNotSavedText));
  }
  // Without this the hook would refuse the transaction's own COMMIT and turn it into a rollback.
  gate_->own_commit = true;
  auto r = execute_batch(conn, "COMMIT");
  // The COMMIT statement is already finalized and was reported as failed, so the stored but
  // unconfirmed case is recognised here from the connection's error code.
  if (!r && stored_unconfirmed(conn, nullptr, sqlite3_extended_errcode(conn))) r = {};
  // A COMMIT that fails can leave the transaction open, for example when the database is busy. r
  // holds its own copy of the error, which the rollback cannot overwrite.
  if (!r) roll_back(conn);
  end();
  return r;
}

}  // namespace brindlemar
