// The amendment service's four tables as its statements name them. Each column list follows the
// field order of the record that mirrors the table (models/amendment.h), so a row of a SELECT
// built from it reads with read_record_row and an INSERT built from it binds in field order.
#pragma once

#include <expected>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "db/statement.h"

namespace brindlemar {

inline constexpr std::string_view kAmendmentColumns =
    "id, trust_id, name, description, effective_date, status, created_at, updated_at";
inline constexpr std::string_view kAmendmentClauseColumns =
    "id, amendment_id, clause_id, action, original_text, new_text, is_included_in_terms, created_at";
inline constexpr std::string_view kAmendmentSignatureColumns =
    "id, amendment_id, signer_name, signer_type, signed_date, notes, created_at";
inline constexpr std::string_view kTermsVersionColumns =
    "id, trust_id, version_number, terms_text, generated_from_amendment_id, created_at";

// NULL for an absent text.
inline SqlValue nullable_text(const std::optional<std::string>& value) { return value ? SqlValue(*value) : SqlValue(); }

// A statement prepared and bound with `values` in order, ready to step or execute.
inline std::expected<Statement, std::string> prepare_bound(sqlite3* conn, std::string_view sql,
                                                           std::initializer_list<SqlValue> values) {
  auto stmt = Statement::prepare(conn, sql);
  if (!stmt) return std::unexpected(stmt.error());
  if (auto bound = stmt->bind_all({values.begin(), values.size()}); !bound) return std::unexpected(bound.error());
  return stmt;
}

// Runs a statement that produces no row; the number of changed rows is of no interest here.
inline std::expected<void, std::string> run_bound(sqlite3* conn, std::string_view sql,
                                                  std::initializer_list<SqlValue> values) {
  auto stmt = prepare_bound(conn, sql, values);
  if (!stmt) return std::unexpected(stmt.error());
  if (auto done = stmt->execute(); !done) return std::unexpected(done.error());
  return {};
}

}  // namespace brindlemar
