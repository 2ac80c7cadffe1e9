#include "services/amendment_service/clauses_in_terms.h"

#include <algorithm>
#include <cstdint>

#include "db/statement.h"
#include "models/amendment.h"
#include "services/amendment_service/amendment_tables.h"
#include "services/amendment_service/command_frame.h"
#include "services/trust_service/record_rows.h"

namespace brindlemar {

namespace {

// The clause's own columns in field order, then its amendment's name.
constexpr std::string_view kClausesForTermsSql =
    "SELECT ac.id, ac.amendment_id, ac.clause_id, ac.action, ac.original_text, ac.new_text, ac.is_included_in_terms, "
    "ac.created_at, a.name as amendment_name\n"
    "             FROM amendment_clauses ac\n"
    "             JOIN amendments a ON a.id = ac.amendment_id\n"
    "             WHERE a.trust_id = ?\n"
    "             ORDER BY a.created_at DESC, ac.created_at ASC";
constexpr int kAmendmentNameColumn = 8;

constexpr std::string_view kSetIncludedSql = "UPDATE amendment_clauses SET is_included_in_terms = ? WHERE id = ?";

constexpr std::string_view kClauseWordingSql =
    "SELECT ac.new_text, COALESCE(a.name, 'Amendment Clause')\n"
    "             FROM amendment_clauses ac\n"
    "             JOIN amendments a ON a.id = ac.amendment_id\n"
    "             WHERE ac.id = ?";
constexpr std::string_view kInsertGlobalTemplateSql =
    "INSERT OR IGNORE INTO templates (id, name, description, type, default_terms, required_fields, category) "
    "VALUES (?, ?, ?, 'amendment', ?, '', 'amendment')";

}  // namespace

std::expected<nlohmann::json, std::string> list_clauses_for_terms(sqlite3* conn, std::string_view trust_id) {
  auto stmt = prepare_bound(conn, kClausesForTermsSql, {std::string(trust_id)});
  if (!stmt) return std::unexpected(stmt.error());
  nlohmann::json clauses = nlohmann::json::array();
  for (;;) {
    auto row = stmt->step();
    if (!row) return std::unexpected(row.error());
    if (*row == StepResult::Done) return clauses;
    auto clause = read_record_row<AmendmentClause>(*stmt);
    if (!clause) return std::unexpected(clause.error());
    auto amendment_name = stmt->text(kAmendmentNameColumn);
    if (!amendment_name) return std::unexpected(amendment_name.error());
    nlohmann::json object = to_json_value(*clause);
    object["amendment_name"] = std::move(*amendment_name);
    clauses.push_back(std::move(object));
  }
}

std::expected<void, std::string> set_clause_included(sqlite3* conn, std::string_view clause_id, bool included) {
  return run_bound(conn, kSetIncludedSql, {std::int64_t{included ? 1 : 0}, std::string(clause_id)});
}

std::string global_template_id(std::string_view clause_id) {
  std::string id = "amendment_global_";
  id += clause_id;
  std::replace(id.begin(), id.end(), '-', '_');
  return id;
}

std::expected<void, std::string> promote_clause_to_template(sqlite3* conn, std::string_view clause_id) {
  auto stmt = prepare_bound(conn, kClauseWordingSql, {std::string(clause_id)});
  if (!stmt) return std::unexpected(stmt.error());
  if (auto row = stmt->step_row(); !row) return std::unexpected(row.error());
  auto wording = stmt->text(0);
  if (!wording) return std::unexpected(wording.error());
  auto amendment_name = stmt->text(1);
  if (!amendment_name) return std::unexpected(amendment_name.error());
  return run_bound(conn, kInsertGlobalTemplateSql,
                   {global_template_id(clause_id), "Amendment: " + *amendment_name,
                    "Global clause from '" + *amendment_name + "'", std::move(*wording)});
}

std::expected<std::string, std::string> get_amendment_clauses_for_terms(Database& db, std::string trust_id) {
  return under_lock(db, [&](sqlite3* conn) { return compact_text(list_clauses_for_terms(conn, trust_id)); });
}

std::expected<void, std::string> toggle_amendment_clause_in_terms(Database& db, std::string clause_id, bool included) {
  return under_lock(db, [&](sqlite3* conn) { return set_clause_included(conn, clause_id, included); });
}

std::expected<void, std::string> promote_amendment_clause_to_global(Database& db, std::string clause_id) {
  return db.write([&](sqlite3* conn) { return promote_clause_to_template(conn, clause_id); });
}

}  // namespace brindlemar
