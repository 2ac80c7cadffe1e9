// The frame every command body of the amendment service runs in, and the turning of an
// operation's record into the form its reply carries.
#pragma once

#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <type_traits>
#include <utility>

#include "db/database.h"
#include "models/json_text.h"

namespace brindlemar {

// Takes the database lock for the whole call (a poisoned lock answers its text and nothing
// runs) and builds the result of `op(conn)` while the lock is still held.
template <class Op>
auto under_lock(Database& db, Op&& op) -> std::invoke_result_t<Op, sqlite3*> {
  using Result = std::invoke_result_t<Op, sqlite3*>;
  auto guard = db.lock();
  if (!guard) return Result(std::unexpect, guard.error());
  return std::forward<Op>(op)(guard->conn());
}

// A record, or a list of records, as its text form (declaration key order).
template <class T>
std::expected<std::string, std::string> text_form(std::expected<T, std::string>&& value) {
  if (!value) return std::unexpected(std::move(value.error()));
  std::string text;
  to_json_text(text, *value);
  return text;
}

// A record as its value tree (sorted keys).
template <class T>
std::expected<nlohmann::json, std::string> value_form(std::expected<T, std::string>&& value) {
  if (!value) return std::unexpected(std::move(value.error()));
  return to_json_value(*value);
}

// A value tree as compact JSON text.
inline std::expected<std::string, std::string> compact_text(std::expected<nlohmann::json, std::string>&& value) {
  if (!value) return std::unexpected(std::move(value.error()));
  return json_value_text(*value);
}

}  // namespace brindlemar
