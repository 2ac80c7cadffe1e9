#include "services/terms_service/trust_terms.h"

#include "db/statement.h"
#include "models/timestamp.h"
#include "services/terms_service/assemble_terms.h"
#include "services/terms_service/filled_terms.h"

namespace brindlemar {

namespace {

constexpr std::string_view kStoreTermsSql = "UPDATE trusts SET terms = ?1, updated_at = ?2 WHERE id = ?3";
constexpr std::string_view kStoreNotarizedSql = "UPDATE trusts SET terms_notarized = ?1, updated_at = ?2 WHERE id = ?3";

}  // namespace

std::expected<std::string, std::string> generate_terms_command(Database& db, std::string trust_id) {
  auto guard = db.lock();
  if (!guard) return std::unexpected(guard.error());
  return assemble_terms(guard->conn(), trust_id);
}

std::expected<std::string, std::string> generate_terms_preview_command(Database& db, std::string trust_id) {
  auto guard = db.lock();
  if (!guard) return std::unexpected(guard.error());
  return generate_filled_terms(guard->conn(), trust_id, /*reveal=*/false);
}

std::expected<void, std::string> update_trust_terms(Database& db, std::string trust_id, std::string terms) {
  auto guard = db.lock();
  if (!guard) return std::unexpected(guard.error());
  return store_trust_terms(guard->conn(), trust_id, terms);
}

std::expected<void, std::string> store_trust_terms(sqlite3* conn, std::string_view trust_id, std::string_view terms) {
  const std::string now = now_rfc3339();
  auto stored = execute_sql(conn, kStoreTermsSql, {terms, now, trust_id});
  if (!stored) return std::unexpected(stored.error());
  return {};
}

std::expected<void, std::string> update_trust_terms_notarized(Database& db, std::string trust_id, bool notarized) {
  const std::string now = now_rfc3339();
  auto guard = db.lock();
  if (!guard) return std::unexpected(guard.error());
  auto stmt = Statement::prepare(guard->conn(), kStoreNotarizedSql);
  if (!stmt) return std::unexpected(stmt.error());
  const SqlValue params[] = {std::int64_t{notarized ? 1 : 0}, now, trust_id};
  if (auto bound = stmt->bind_all(params); !bound) return std::unexpected(bound.error());
  if (auto done = stmt->execute(); !done) return std::unexpected(done.error());
  return {};
}

}  // namespace brindlemar
