// A thin RAII layer over SQLite prepared statements, and the one place that turns SQLite
// failures and typed column reads into the error texts the command bodies pass on.
//
// Statements are prepared when used and finalized when the object goes away. Parameters are
// bound by position (1-based); nothing from input is ever part of an SQL text.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <span>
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

// A parameter value: NULL, integer, real or text.
using SqlValue = std::variant<std::monostate, std::int64_t, double, std::string>;

// "Wrong number of parameters passed to query. Got {}, needed {}"
std::string parameter_count_text(int got, int needed);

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
  std::expected<void, std::string> bind_all(std::span<const SqlValue> values);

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

  sqlite3_stmt* raw() const { return stmt_; }

 private:
  Statement(sqlite3* conn, sqlite3_stmt* stmt) : conn_(conn), stmt_(stmt) {}
  std::string type_error(int index) const;

  sqlite3* conn_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
};

// Runs one statement with text parameters that must produce no row; returns the rows changed.
std::expected<int, std::string> execute_sql(sqlite3* conn, std::string_view sql,
                                            std::initializer_list<std::string_view> params = {});

// The first column of the first row of a query with text parameters, as an integer (a COUNT,
// say); a query that gives no row, or another kind, fails.
std::expected<std::int64_t, std::string> query_int64(sqlite3* conn, std::string_view sql,
                                                     std::initializer_list<std::string_view> params = {});

// Runs a batch of statements (no parameters) in text order, stopping at the first failure.
std::expected<void, std::string> execute_batch(sqlite3* conn, std::string_view sql);

// A transaction that rolls back unless committed. `begin` opens it with the given statement
// ("BEGIN" or "BEGIN IMMEDIATE").
class Transaction {
 public:
  static std::expected<Transaction, std::string> begin(sqlite3* conn, std::string_view begin_sql = "BEGIN");
  Transaction(Transaction&& other) noexcept;
  Transaction& operator=(Transaction&&) = delete;
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  ~Transaction();

  // On failure the transaction is rolled back (when SQLite left one open) and the error returned.
  std::expected<void, std::string> commit();

 private:
  explicit Transaction(sqlite3* conn) : conn_(conn) {}
  sqlite3* conn_;
};

// Runs `body(conn)` (returning std::expected<T, std::string>) inside one BEGIN IMMEDIATE
// transaction and commits when it succeeds. A failing body, or a failing COMMIT, rolls back and
// answers the error text. The caller holds the database lock; `Database::write` takes it first.
template <class Body>
auto in_transaction(sqlite3* conn, Body&& body) -> std::invoke_result_t<Body, sqlite3*> {
  using Result = std::invoke_result_t<Body, sqlite3*>;
  auto transaction = Transaction::begin(conn, "BEGIN IMMEDIATE");
  if (!transaction) return Result(std::unexpect, transaction.error());
  Result result = std::forward<Body>(body)(conn);
  if (!result) return result;  // the transaction rolls back as it goes away
  if (auto committed = transaction->commit(); !committed) return Result(std::unexpect, committed.error());
  return result;
}

}  // namespace brindlemar
