/*
 * Lists a trust's amendment clauses for its terms, switches whether a clause is included, and
 * copies a clause's wording into the template catalogue. The list joins each clause with its
 * amendment's name and leaves as JSON. The switch finds the clause's trust and wraps the update in
 * the two assembly-change calls. Promotion reads the wording, derives a template id from the
 * clause id and inserts under it, so repeating it adds no second template.
 */
#include "services/amendment_service/clauses_in_terms.h"

#include <algorithm>
#include <cstdint>

#include "db/record_rows.h"
#include "db/rows.h"
#include "db/statement.h"
#include "models/amendment.h"
#include "services/amendment_service/amendment_tables.h"
#include "services/amendment_service/amendments.h"
#include "services/amendment_service/command_frame.h"
#include "services/terms_service/terms_regeneration.h"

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
// The eight clause columns take indexes 0 to 7, so the name is at 8. A column added to the clause
// part of the query moves this index.
constexpr int kAmendmentNameColumn = 8;

constexpr std::string_view kSetIncludedSql = "UPDATE amendment_clauses SET is_included_in_terms = ? WHERE id = ?";

// COALESCE replaces a NULL amendment name but keeps an empty one. The wording has no such
// fallback, so a NULL there reaches the reader and fails the promotion.
constexpr std::string_view kClauseWordingSql =
    "SELECT ac.new_text, COALESCE(a.name, 'Amendment Clause')\n"
    "             FROM amendment_clauses ac\n"
    "             JOIN amendments a ON a.id = ac.amendment_id\n"
    "             WHERE ac.id = ?";
// The four placeholders are id, name, description and default_terms; type and category are both
// the literal 'amendment'. With OR IGNORE, a row whose id is already taken is skipped and the
// statement still succeeds.
constexpr std::string_view kInsertGlobalTemplateSql =
    "INSERT OR IGNORE INTO templates (id, name, description, type, default_terms, required_fields, category) "
    "VALUES (?, ?, ?, 'amendment', ?, '', 'amendment')";

}  // namespace

// Two amendments created at the same time have their clauses mixed by the clauses' own times,
// since the query sorts by nothing else.
std::expected<nlohmann::json, std::string> list_clauses_for_terms(sqlite3* conn, std::string_view trust_id) {
  auto rows = read_rows(conn, kClausesForTermsSql, {trust_id}, RowRule::Fail,
                        [](const Statement& row) -> std::expected<nlohmann::json, std::string> {
                          // Reads the leading columns by position, so the query must list them in
                          // the field order of AmendmentClause. The name after them is no part of
                          // that record and is read separately.
                          auto clause = read_record_row<AmendmentClause>(row);
                          if (!clause) return std::unexpected(std::move(clause.error()));
                          auto amendment_name = row.text(kAmendmentNameColumn);
                          if (!amendment_name) return std::unexpected(std::move(amendment_name.error()));
                          nlohmann::json object = to_json_value(*clause);
                          object["amendment_name"] = std::move(*amendment_name);
                          return object;
                        });
  if (!rows) return std::unexpected(std::move(rows.error()));
  // An explicit array, so a trust without clauses gives [] and not null.
  nlohmann::json clauses = nlohmann::json::array();
  for (nlohmann::json& object : *rows) clauses.push_back(std::move(object));
  return clauses;
}

std::expected<void, std::string> set_clause_included(sqlite3* conn, std::string_view clause_id, bool included) {
  return run_statement(conn, kSetIncludedSql, {included, std::string(clause_id)});
}

// The same clause id gives the same template id each time, which is how a repeated promotion meets
// the existing row. For example, "7c1e-04ab" becomes "amendment_global_7c1e_04ab". The prefix has
// no hyphen, so replacing over the whole string changes just the clause id's part.
std::string global_template_id(std::string_view clause_id) {
  std::string id = "amendment_global_";
  id += clause_id;
  std::replace(id.begin(), id.end(), '-', '_');
  return id;
}

std::expected<void, std::string> promote_clause_to_template(sqlite3* conn, std::string_view clause_id) {
  struct Wording {
    std::string text, amendment_name;
  };
  // Both texts are copied into Wording, so nothing refers to the row once the insert runs.
  auto wording = read_first_row(conn, kClauseWordingSql, {clause_id},
                                [](const Statement& row) -> std::expected<Wording, std::string> {
                                  auto text = row.text(0);
                                  if (!text) return std::unexpected(std::move(text.error()));
                                  auto amendment_name = row.text(1);
                                  if (!amendment_name) return std::unexpected(std::move(amendment_name.error()));
                                  return Wording{std::move(*text), std::move(*amendment_name)};
                                });
  if (!wording) return std::unexpected(wording.error());
  // For an amendment named "Second Change" the template is called "Amendment: Second Change" and
  // described as "Global clause from 'Second Change'". With a NULL name it is called "Amendment:
  // Amendment Clause".
  return run_statement(conn, kInsertGlobalTemplateSql,
                       {global_template_id(clause_id), "Amendment: " + wording->amendment_name,
                        "Global clause from '" + wording->amendment_name + "'", wording->text});
}

std::expected<std::string, std::string> get_amendment_clauses_for_terms(Database& db, std::string trust_id) {
  return db.read([&](sqlite3* conn) { return compact_text(list_clauses_for_terms(conn, trust_id)); });
}

std::expected<void, std::string> toggle_amendment_clause_in_terms(Database& db, std::string clause_id, bool included) {
  return db.write([&](sqlite3* conn) -> std::expected<void, std::string> {
    // An unknown clause yields no trust, so both assembly calls are skipped, the update matches no
    // row and the command succeeds.
    const auto trust_id = trust_of_amendment_clause(conn, clause_id);
    // Must run while the old flag is still stored; after_assembly_change follows once the new one
    // is written. A failed update returns between them, so no rebuild follows it.
    if (trust_id) before_assembly_change(conn, *trust_id);
    if (auto set = set_clause_included(conn, clause_id, included); !set) return set;
    if (trust_id) after_assembly_change(conn, *trust_id);
    return {};
  });
}

std::expected<void, std::string> promote_amendment_clause_to_global(Database& db, std::string clause_id) {
  // The read of the wording and the insert share one write call, so both work on the same
  // connection under the same lock.
  return db.write([&](sqlite3* conn) { return promote_clause_to_template(conn, clause_id); });
}

}  // namespace brindlemar
