/*
 * Keeps stored terms in step with the clauses around a change: the origin is fixed while the old
 * clauses still stand, then the text is assembled anew and stored. Without the first step, older
 * terms with a NULL digest would be compared with the new clauses and pass for edited.
 */
#include "services/terms_service/terms_regeneration.h"

#include "db/rows.h"
#include "services/terms_service/assemble_terms.h"
#include "services/terms_service/terms_origin.h"

namespace brindlemar {

namespace {

constexpr std::string_view kFlagSql = "SELECT COALESCE(auto_regenerate, 1) FROM trusts WHERE id = ?";

}  // namespace

std::expected<std::int32_t, std::string> read_auto_regenerate_flag(sqlite3* conn, std::string_view trust_id) {
  return query_value<std::int32_t>(conn, kFlagSql, {trust_id});
}

std::expected<void, std::string> auto_regenerate_terms(sqlite3* conn, std::string_view trust_id) {
  auto flag = read_auto_regenerate_flag(conn, trust_id);
  if (!flag) return std::unexpected(flag.error());
  // Any other number, 0 or 2 alike, turns rebuilding off.
  if (*flag != 1) return {};
  auto origin = stored_terms_origin(conn, trust_id);
  if (!origin) return std::unexpected(origin.error());
  // Terms of origin None go on, so a trust without terms gets its first text here.
  if (*origin == TermsOrigin::HandEdited) return {};
  auto terms = assemble_terms(conn, trust_id);
  if (!terms) return {};
  return store_assembled_terms(conn, trust_id, *terms);
}

void before_assembly_change(sqlite3* conn, std::string_view trust_id) { (void)settle_terms_origin(conn, trust_id); }

void after_assembly_change(sqlite3* conn, std::string_view trust_id) { (void)auto_regenerate_terms(conn, trust_id); }

}  // namespace brindlemar
