/*
 * Rebuilds a trust's terms from its clauses after a change, provided the trust's flag reads 1; one
 * entry point works on the caller's connection, the other takes the lock itself.
 */
#include "services/trust_service/terms_regeneration.h"

#include "db/statement.h"
#include "services/terms_service/assemble_terms.h"
#include "services/terms_service/trust_terms.h"

namespace brindlemar {

namespace {

// A NULL flag counts as 1, so regeneration is on unless turned off.
constexpr std::string_view kFlagSql = "SELECT COALESCE(auto_regenerate, 1) FROM trusts WHERE id = ?";

}  // namespace

std::expected<std::int32_t, std::string> read_auto_regenerate_flag(sqlite3* conn, std::string_view trust_id) {
  auto stmt = Statement::prepare(conn, kFlagSql);
  if (!stmt) return std::unexpected(stmt.error());
  if (auto bound = stmt->bind_text(1, trust_id); !bound) return std::unexpected(bound.error());
  auto row = stmt->step();
  if (!row) return std::unexpected(row.error());
  // An unknown trust is an error here, not a flag of 0.
  if (*row != StepResult::Row) return std::unexpected(std::string(kNoRowsText));
  return stmt->int32(0);
}

std::expected<void, std::string> auto_regenerate_terms(sqlite3* conn, std::string_view trust_id) {
  auto flag = read_auto_regenerate_flag(conn, trust_id);
  if (!flag) return std::unexpected(flag.error());
  if (*flag != 1) return {};
  auto terms = assemble_terms(conn, trust_id);
  // A failed assembly keeps the stored terms and counts as success; a failed store is reported.
  if (!terms) return {};
  return store_trust_terms(conn, trust_id, *terms);
}

void regenerate_terms_after_change(Database& db, std::string_view trust_id) {
  auto guard = db.lock();
  // Without the lock the terms simply stay as they are; the caller is not told.
  if (!guard) return;
  (void)auto_regenerate_terms(guard->conn(), trust_id);
}

}  // namespace brindlemar
