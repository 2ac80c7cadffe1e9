// Reading the rows of a prepared, bound statement, and one-value queries.
//
// Every list read names what it does with a row that cannot be read (a column of another
// storage class, NULL where text is required, text that is not UTF-8) and with a step that fails:
//   RowRule::Fail             the first bad row or failing step fails the read; nothing partial
//   RowRule::Skip             a bad row is left out; a failing step fails the read
//   RowRule::SkipAndStop      a bad row is left out; a failing step ends the list with the
//                             rows read so far, without an error
// A row reader is a function of `const Statement&` (the current row) that returns
// std::expected<Row, std::string>; `visit_rows` hands each row to a function instead of
// collecting them. Everything here runs on the connection of a caller that
// holds the database lock.
#pragma once

#include <expected>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "db/statement.h"

namespace brindlemar {

enum class RowRule { Fail, Skip, SkipAndStop };

template <class Read>
using RowOf = typename std::invoke_result_t<Read&, const Statement&>::value_type;

// Calls `on_row(row)` (returning std::expected<void, std::string>) for every row of the
// statement in the engine's order, under `rule`: a failing `on_row` is an unreadable row.
template <class OnRow>
std::expected<void, std::string> visit_rows(Statement& stmt, RowRule rule, OnRow&& on_row) {
  for (;;) {
    auto step = stmt.step();
    if (!step) {
      if (rule == RowRule::SkipAndStop) return {};
      return std::unexpected(std::move(step.error()));
    }
    if (*step == StepResult::Done) return {};
    auto done = on_row(std::as_const(stmt));
    if (!done && rule == RowRule::Fail) return std::unexpected(std::move(done.error()));
  }
}

// Every row of the statement in the engine's order, read with `read` under `rule`.
template <class Read>
std::expected<std::vector<RowOf<Read>>, std::string> read_rows(Statement& stmt, RowRule rule, Read&& read) {
  std::vector<RowOf<Read>> rows;
  auto visited = visit_rows(stmt, rule, [&](const Statement& row) -> std::expected<void, std::string> {
    auto value = read(row);
    if (!value) return std::unexpected(std::move(value.error()));
    rows.push_back(std::move(*value));
    return {};
  });
  if (!visited) return std::unexpected(std::move(visited.error()));
  return rows;
}

// The same for an SQL text and its arguments: a statement that cannot be prepared or bound
// fails the read under every rule.
template <class Read>
std::expected<std::vector<RowOf<Read>>, std::string> read_rows(sqlite3* conn, std::string_view sql,
                                                               std::initializer_list<SqlArg> args, RowRule rule,
                                                               Read&& read) {
  auto stmt = prepare_bound(conn, sql, args);
  if (!stmt) return std::unexpected(std::move(stmt.error()));
  return read_rows(*stmt, rule, std::forward<Read>(read));
}

// The first row of a query, read with `read`; "Query returned no rows" when there is none.
template <class Read>
std::expected<RowOf<Read>, std::string> read_first_row(sqlite3* conn, std::string_view sql,
                                                       std::initializer_list<SqlArg> args, Read&& read) {
  auto stmt = prepare_bound(conn, sql, args);
  if (!stmt) return std::unexpected(std::move(stmt.error()));
  if (auto row = stmt->step_row(); !row) return std::unexpected(std::move(row.error()));
  return read(std::as_const(*stmt));
}

// The first column of the first row, read as T (Statement::column); "Query returned no rows"
// when there is none.
template <class T>
std::expected<T, std::string> query_value(sqlite3* conn, std::string_view sql,
                                          std::initializer_list<SqlArg> args = {}) {
  return read_first_row(conn, sql, args, [](const Statement& row) { return row.column<T>(0); });
}

}  // namespace brindlemar
