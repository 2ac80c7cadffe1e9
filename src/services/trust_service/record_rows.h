// Reading database rows into records. A record's field list (its `fields` walk) is also the
// column order of every SELECT that reads it, so one generic reader serves every entity table
// and the grantor versions: position i fills the i-th field, with the read kind its C++ type
// names (required text, optional text, optional real, optional boolean, 32-bit integer).
// The first column that cannot be read ends the row with that column's error text.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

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
    const int i = index++;
    auto assign = [&](auto&& read) {
      if (read) field = std::move(*read);
      else error = std::move(read.error());
    };
    if constexpr (std::is_same_v<T, std::string>) assign(stmt.text(i));
    else if constexpr (std::is_same_v<T, std::optional<std::string>>) assign(stmt.optional_text(i));
    else if constexpr (std::is_same_v<T, std::optional<double>>) assign(stmt.optional_double(i));
    else if constexpr (std::is_same_v<T, std::optional<bool>>) assign(stmt.optional_bool(i));
    else if constexpr (std::is_same_v<T, bool>) assign(stmt.boolean(i));
    else if constexpr (std::is_same_v<T, std::optional<std::int32_t>>) assign(stmt.optional_int32(i));
    else if constexpr (std::is_same_v<T, std::int32_t>) assign(stmt.int32(i));
    else static_assert(sizeof(T) == 0, "no column read kind for this field type");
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

// Every row of a prepared and bound statement, in the engine's order; the first failure (a
// step or a column) drops the rows read so far.
template <class R>
std::expected<std::vector<R>, std::string> read_record_rows(Statement& stmt) {
  std::vector<R> records;
  for (;;) {
    auto row = stmt.step();
    if (!row) return std::unexpected(std::move(row.error()));
    if (*row == StepResult::Done) return records;
    auto record = read_record_row<R>(stmt);
    if (!record) return std::unexpected(std::move(record.error()));
    records.push_back(std::move(*record));
  }
}

}  // namespace brindlemar
