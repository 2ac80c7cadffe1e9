// Reading database rows into records. A record's field list (its `fields` walk) is also the
// column order of every SELECT that reads it, so one generic reader serves every record table
// (entities, grantor versions, audit entries, amendments): position i fills the i-th field, with
// the read its C++ type names (Statement::column). The first column that cannot be read ends the
// row with that column's error text.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "db/rows.h"
#include "db/statement.h"

namespace brindlemar {

namespace record_rows {

struct ColumnReader {
  const Statement& stmt;
  int index = 0;
  std::string error;

  template <class T>
  void operator()(std::string_view, T& field) {
    if (!error.empty()) return;
    auto read = stmt.column<T>(index++);
    if (read) field = std::move(*read);
    else error = std::move(read.error());
  }
};

}  // namespace record_rows

// The record of the statement's current row.
template <class R>
std::expected<R, std::string> read_record_row(const Statement& stmt) {
  R record{};
  record_rows::ColumnReader reader{stmt, 0, {}};
  R::fields(record, reader);
  if (!reader.error.empty()) return std::unexpected(std::move(reader.error));
  return record;
}

// Every row of a prepared and bound statement as records, under `rule` (db/rows.h).
template <class R>
std::expected<std::vector<R>, std::string> read_record_rows(Statement& stmt, RowRule rule = RowRule::Fail) {
  return read_rows(stmt, rule, [](const Statement& row) { return read_record_row<R>(row); });
}

}  // namespace brindlemar
