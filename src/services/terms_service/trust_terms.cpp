/*
 * Entry points for generating, storing, checking and rebuilding a trust's terms. Each runs its
 * database work in one db.read callback, writes included, which gives the helpers the locked
 * connection they expect.
 */
#include "services/terms_service/trust_terms.h"

#include "db/statement.h"
#include "models/timestamp.h"
#include "services/terms_service/assemble_terms.h"
#include "services/terms_service/filled_terms.h"
#include "services/terms_service/terms_origin.h"

namespace brindlemar {

namespace {

constexpr std::string_view kStoreNotarizedSql = "UPDATE trusts SET terms_notarized = ?1, updated_at = ?2 WHERE id = ?3";

}  // namespace

std::expected<std::string, std::string> generate_terms_command(Database& db, std::string trust_id) {
  // The assembled text is only returned; the stored terms stay as they are.
  return db.read([&](sqlite3* conn) { return assemble_terms(conn, trust_id); });
}

std::expected<std::string, std::string> generate_terms_preview_command(Database& db, std::string trust_id) {
  return db.read([&](sqlite3* conn) { return generate_filled_terms(conn, trust_id, /*reveal=*/false); });
}

std::expected<void, std::string> update_trust_terms(Database& db, std::string trust_id, std::string terms) {
  return db.read([&](sqlite3* conn) { return store_trust_terms(conn, trust_id, terms); });
}

std::expected<bool, std::string> terms_have_hand_edits(Database& db, std::string trust_id) {
  return db.read([&](sqlite3* conn) { return terms_differ_from_clauses(conn, trust_id); });
}

std::expected<std::string, std::string> rebuild_trust_terms(Database& db, std::string trust_id) {
  return db.read([&](sqlite3* conn) -> std::expected<std::string, std::string> {
    // Neither the auto_regenerate flag nor the origin is consulted, unlike in
    // auto_regenerate_terms, so hand edits are replaced. A failed assembly returns before anything
    // is written.
    auto terms = assemble_terms(conn, trust_id);
    if (!terms) return std::unexpected(terms.error());
    // A failed store returns its error in place of the text, so the caller does not take unsaved
    // terms for stored ones.
    if (auto stored = store_assembled_terms(conn, trust_id, *terms); !stored) return std::unexpected(stored.error());
    return std::move(*terms);
  });
}

std::expected<void, std::string> update_trust_terms_notarized(Database& db, std::string trust_id, bool notarized) {
  const std::string now = now_rfc3339();
  // Touches neither the terms nor their digest, so the origin stays the same.
  return db.read([&](sqlite3* conn) { return run_statement(conn, kStoreNotarizedSql, {notarized, now, trust_id}); });
}

}  // namespace brindlemar
