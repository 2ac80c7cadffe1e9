// A thin RAII layer over SQLite prepared statements, and the one place that turns SQLite
// failures and typed column reads into the error texts the command bodies pass on.
//
// Statements are prepared when used and finalized when the object goes away. Parameters are
// bound by position (1-based); nothing from input is ever part of an SQL text.
//
// The forms a service uses, all on the connection of a caller that holds the database lock
// (`Database::read` or `Database::write`):
//   prepare_bound(conn, sql, {args...})   a statement bound in order, to step or hand to read_rows
//   execute(conn, sql, {args...})         a statement that gives no row; the rows changed
//   query_value<T>(conn, sql, {args...})  the first column of the first row (db/rows.h)
//   read_rows(stmt, rule, read)           every row, with an explicit rule for a bad one (db/rows.h)
// An argument is a text, an integer (bool included), a real, an optional of one of these (absent
// binds NULL) or std::nullopt; texts are copied by SQLite when bound, so temporaries are safe.
#pragma once

#include <cstdint>
#include <expected>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

struct sqlite3;
struct sqlite3_stmt;

namespace brindlemar {

inline constexpr const char* kNoRowsText = "Query returned no rows";

// The connection's current error message ("FOREIGN KEY constraint failed", ...).
std::string sqlite_error(sqlite3* conn);

enum class StepResult { Row, Done };

// "Wrong number of parameters passed to query. Got {}, needed {}"
std::string parameter_count_text(int got, int needed);

// One bound argument: NULL, integer, real or a view of a text. It refers to the caller's text,
// so it lives only as long as the call it is passed to.
class SqlArg {
 public:
  using Value = std::variant<std::monostate, std::int64_t, double, std::string_view>;

  SqlArg() = default;
  SqlArg(std::nullopt_t) {}
  SqlArg(std::string_view text) : value_(text) {}
  SqlArg(const std::string& text) : value_(std::string_view(text)) {}
  SqlArg(const char* text) : value_(std::string_view(text)) {}
  template <class I>
    requires std::is_integral_v<I>
  SqlArg(I number) : value_(static_cast<std::int64_t>(number)) {}
  SqlArg(double number) : value_(number) {}
  template <class T>
  SqlArg(const std::optional<T>& value) {
    if (value) *this = SqlArg(*value);
  }

  const Value& value() const { return value_; }

 private:
  Value value_;
};

class Statement {
 public:
  static std::expected<Statement, std::string> prepare(sqlite3* conn, std::string_view sql);

  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  // Binding; `index` is 1-based. Errors come back as the connection's message.
  std::expected<void, std::string> bind_text(int index, std::string_view value);
  std::expected<void, std::string> bind_optional_text(int index, const std::optional<std::string>& value);
  std::expected<void, std::string> bind_int(int index, std::int64_t value);
  std::expected<void, std::string> bind_optional_int(int index, std::optional<std::int64_t> value);
  std::expected<void, std::string> bind_double(int index, double value);
  std::expected<void, std::string> bind_optional_double(int index, std::optional<double> value);
  std::expected<void, std::string> bind_null(int index);
  // Binds every parameter in order; the count must match the statement's.
  std::expected<void, std::string> bind_all(std::span<const SqlArg> args);

  // Runs the statement once more with `args`, for one statement prepared once and run per row:
  // resets it, binds the arguments without copying their texts, steps it to its end and clears
  // the bindings again, so it never keeps pointers into the caller's values.
  std::expected<void, std::string> run(std::span<const SqlArg> args);
  std::expected<void, std::string> run(std::initializer_list<SqlArg> args) {
    return run(std::span<const SqlArg>(args.begin(), args.size()));
  }

  std::expected<StepResult, std::string> step();
  // Steps to a row that must exist: "Query returned no rows" when there is none.
  std::expected<void, std::string> step_row();
  // Runs a statement that must produce no row; returns the rows changed.
  std::expected<int, std::string> execute();
  std::expected<void, std::string> reset();

  // Typed reads of the current row, with the house error texts:
  //   "Invalid column type {Null|Integer|Real|Text|Blob} at index: {i}, name: {name}"
  //   "Conversion error from type Text at index: {i}, ..." (text that is not UTF-8)
  //   "Integer {v} out of range at index {i}"
  std::expected<std::string, std::string> text(int index) const;
  // The same checks without a copy: the view lasts until the statement steps or resets.
  std::expected<std::string_view, std::string> text_view(int index) const;
  std::expected<std::optional<std::string>, std::string> optional_text(int index) const;
  std::expected<std::int64_t, std::string> int64(int index) const;
  std::expected<std::optional<std::int64_t>, std::string> optional_int64(int index) const;
  std::expected<std::int32_t, std::string> int32(int index) const;
  std::expected<std::optional<std::int32_t>, std::string> optional_int32(int index) const;
  std::expected<std::optional<double>, std::string> optional_double(int index) const;
  std::expected<bool, std::string> boolean(int index) const;
  std::expected<std::optional<bool>, std::string> optional_bool(int index) const;
  bool is_null(int index) const;

  // The typed read its C++ type names: std::string (required text), std::int64_t, std::int32_t,
  // bool, or an optional of text, std::int64_t, std::int32_t, double or bool (NULL is absent).
  template <class T>
  std::expected<T, std::string> column(int index) const;

  sqlite3_stmt* raw() const { return stmt_; }

 private:
  Statement(sqlite3* conn, sqlite3_stmt* stmt) : conn_(conn), stmt_(stmt) {}
  std::string type_error(int index) const;
  // `bind_all` and `run`: texts copied, or only pointed to for the length of one run.
  std::expected<void, std::string> bind_args(std::span<const SqlArg> args, bool copy_texts);

  sqlite3* conn_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
};

template <class T>
std::expected<T, std::string> Statement::column(int index) const {
  if constexpr (std::is_same_v<T, std::string>) return text(index);
  else if constexpr (std::is_same_v<T, std::optional<std::string>>) return optional_text(index);
  else if constexpr (std::is_same_v<T, std::int64_t>) return int64(index);
  else if constexpr (std::is_same_v<T, std::optional<std::int64_t>>) return optional_int64(index);
  else if constexpr (std::is_same_v<T, std::int32_t>) return int32(index);
  else if constexpr (std::is_same_v<T, std::optional<std::int32_t>>) return optional_int32(index);
  else if constexpr (std::is_same_v<T, std::optional<double>>) return optional_double(index);
  else if constexpr (std::is_same_v<T, bool>) return boolean(index);
  else if constexpr (std::is_same_v<T, std::optional<bool>>) return optional_bool(index);
  else static_assert(sizeof(T) == 0, "no column read for this type");
}

// A statement prepared and bound with `args` in order (their count must match the statement's),
// ready to step or to hand to read_rows.
std::expected<Statement, std::string> prepare_bound(sqlite3* conn, std::string_view sql,
                                                    std::initializer_list<SqlArg> args = {});

// Runs one statement that must produce no row, bound with `args` in order; returns the rows
// changed.
std::expected<int, std::string> execute(sqlite3* conn, std::string_view sql, std::initializer_list<SqlArg> args = {});

// The same when the count of changed rows is of no interest.
std::expected<void, std::string> run_statement(sqlite3* conn, std::string_view sql,
                                               std::initializer_list<SqlArg> args = {});

// The same as `execute` for a list of texts, as the tests' fixtures pass them.
std::expected<int, std::string> execute_sql(sqlite3* conn, std::string_view sql,
                                            std::initializer_list<std::string_view> params = {});

// Runs a batch of statements (no parameters) in text order, stopping at the first failure.
std::expected<void, std::string> execute_batch(sqlite3* conn, std::string_view sql);

// The answer of a write whose transaction SQLite itself rolled back (an I/O error, a full disk,
// no memory) while its body went on.
inline constexpr const char* kChangeNotSavedText = "The change was not saved: the database could not write it";

// A transaction that rolls back unless committed. `begin` opens it with the given statement
// ("BEGIN" or "BEGIN IMMEDIATE").
//
// While it is open the connection's commit hook refuses every commit but its own COMMIT. After an
// I/O error or a full disk SQLite may end the whole transaction itself; a statement the body
// still runs then runs on its own, and the hook turns its commit into a rollback, so nothing of a
// half-done change is stored. The hook goes when the transaction ends; the connection has no
// other commit hook. Only write transactions call it, so a read transaction never meets it.
class Transaction {
 public:
  static std::expected<Transaction, std::string> begin(sqlite3* conn, std::string_view begin_sql = "BEGIN");
  Transaction(Transaction&& other) noexcept;
  Transaction& operator=(Transaction&&) = delete;
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  ~Transaction();

  // On failure the transaction is rolled back (when SQLite left one open) and the error returned;
  // kChangeNotSavedText when SQLite had already rolled it back.
  std::expected<void, std::string> commit();

  // SQLite rolled the transaction back before it was committed, and the hook refused a statement
  // that ran after it: an error such a statement gave says less than kChangeNotSavedText.
  bool refused_a_commit() const;

  struct CommitGate;

 private:
  Transaction(sqlite3* conn, std::unique_ptr<CommitGate> gate);
  void end();
  sqlite3* conn_;
  // On the heap, so that the hook's pointer to it outlives a move of the transaction.
  std::unique_ptr<CommitGate> gate_;
};

// Runs `body(conn)` (returning std::expected<T, std::string>) inside one BEGIN IMMEDIATE
// transaction and commits when it succeeds. A failing body, or a failing COMMIT, rolls back and
// answers the error text; a body that succeeds, or fails on a refused statement, after SQLite
// rolled the transaction back answers kChangeNotSavedText. The caller holds the database lock;
// `Database::write` takes it first.
template <class Body>
auto in_transaction(sqlite3* conn, Body&& body) -> std::invoke_result_t<Body, sqlite3*> {
  using Result = std::invoke_result_t<Body, sqlite3*>;
  auto transaction = Transaction::begin(conn, "BEGIN IMMEDIATE");
  if (!transaction) return Result(std::unexpect, transaction.error());
  Result result = std::forward<Body>(body)(conn);
  if (!result) {
    if (transaction->refused_a_commit()) return Result(std::unexpect, kChangeNotSavedText);
    return result;  // the transaction rolls back as it goes away
  }
  if (auto committed = transaction->commit(); !committed) return Result(std::unexpect, committed.error());
  return result;
}

}  // namespace brindlemar
