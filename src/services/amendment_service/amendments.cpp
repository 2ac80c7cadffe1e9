/*
 * Keeps a trust's amendments in SQLite and turns them into the replies of the amendment commands.
 * The functions taking a connection run the SQL, and the command bodies at the end get that
 * connection from Database and pass the results through command_frame.h. A detail joins three
 * queries: strict for the amendment row, lenient for its clauses and signatures. A deletion looks
 * up the trust first, then runs its deletes between the two assembly-change calls.
 */
#include "services/amendment_service/amendments.h"

#include <fmt/format.h>

#include "db/record_rows.h"
#include "db/rows.h"
#include "db/statement.h"
#include "models/timestamp.h"
#include "models/uuid.h"
#include "services/amendment_service/amendment_clauses.h"
#include "services/amendment_service/amendment_tables.h"
#include "services/amendment_service/command_frame.h"
#include "services/terms_service/terms_regeneration.h"

namespace brindlemar {

namespace {

// The status is a literal here and again in the record that insert_amendment returns, so the two
// must change together. The column updated_at is left out, which matches the empty optional in
// that record.
constexpr std::string_view kInsertAmendmentSql =
    "INSERT INTO amendments (id, trust_id, name, description, effective_date, status, created_at) "
    "VALUES (?, ?, ?, ?, ?, 'draft', ?)";
// Built during static initialisation; the column list is constexpr, so it is ready whatever the
// order in which files are initialised. The creation time is the sole sort key, so amendments with
// equal times have no fixed order among themselves.
const std::string kListAmendmentsSql =
    fmt::format("SELECT {} FROM amendments WHERE trust_id = ? ORDER BY created_at DESC", kAmendmentColumns);
const std::string kLoadAmendmentSql = fmt::format("SELECT {} FROM amendments WHERE id = ?", kAmendmentColumns);
// No ORDER BY: the detail shows clauses and signatures in the engine's order.
const std::string kAmendmentClausesSql =
    fmt::format("SELECT {} FROM amendment_clauses WHERE amendment_id = ?", kAmendmentClauseColumns);
const std::string kAmendmentSignaturesSql =
    fmt::format("SELECT {} FROM amendment_signatures WHERE amendment_id = ?", kAmendmentSignatureColumns);
// Rows that refer to the amendment go first: foreign keys are enforced and nothing cascades.
constexpr std::string_view kDeleteAmendmentSql[] = {
    "DELETE FROM amendment_clauses WHERE amendment_id = ?",
    "DELETE FROM amendment_signatures WHERE amendment_id = ?",
    "DELETE FROM amendments WHERE id = ?",
};
constexpr std::string_view kSetStatusSql = "UPDATE amendments SET status = ?, updated_at = ? WHERE id = ?";
constexpr std::string_view kCountAmendmentsSql = "SELECT COUNT(*) FROM amendments WHERE trust_id = ?";
constexpr std::string_view kAmendmentTrustSql = "SELECT trust_id FROM amendments WHERE id = ?";
// A clause row holds its amendment's id but not the trust's, so the trust is reached through the
// join.
constexpr std::string_view kAmendmentClauseTrustSql =
    "SELECT a.trust_id FROM amendment_clauses ac JOIN amendments a ON a.id = ac.amendment_id WHERE ac.id = ?";

// The error text is dropped here, so a caller cannot tell an unknown id from a failed read. Both
// leave it without a trust whose terms could be rebuilt.
std::optional<std::string> trust_found_by(sqlite3* conn, std::string_view sql, std::string_view id) {
  auto trust_id = query_value<std::string>(conn, sql, {id});
  if (!trust_id) return std::nullopt;
  return std::move(*trust_id);
}

// The value trees of the rows `read` can read; an unreadable row is skipped and a failed step
// ends the list, both without a message, so one damaged row never hides the amendment.
template <class Read>
std::expected<nlohmann::json, std::string> readable_value_trees(sqlite3* conn, std::string_view sql,
                                                                std::string_view amendment_id, Read&& read) {
  auto records = read_rows(conn, sql, {amendment_id}, RowRule::SkipAndStop, std::forward<Read>(read));
  // An error that read_rows still reports under the lenient rule is passed on and fails the whole
  // detail.
  if (!records) return std::unexpected(std::move(records.error()));
  // Starts as an explicit array because a default json value is null: an amendment without clauses
  // must give [] in the detail, not null.
  nlohmann::json rows = nlohmann::json::array();
  for (const auto& record : *records) rows.push_back(to_json_value(record));
  return rows;
}

}  // namespace

std::optional<std::string> trust_of_amendment(sqlite3* conn, std::string_view amendment_id) {
  return trust_found_by(conn, kAmendmentTrustSql, amendment_id);
}

std::optional<std::string> trust_of_amendment_clause(sqlite3* conn, std::string_view clause_id) {
  return trust_found_by(conn, kAmendmentClauseTrustSql, clause_id);
}

// The id and the creation time are fixed before the statement runs, so the same values are bound
// and returned.
std::expected<Amendment, std::string> insert_amendment(sqlite3* conn, std::string_view trust_id, std::string_view name,
                                                       const std::optional<std::string>& description,
                                                       const std::optional<std::string>& effective_date) {
  Amendment amendment{.id = new_uuid_v4(),
                      .trust_id = std::string(trust_id),
                      .name = std::string(name),
                      .description = description,
                      .effective_date = effective_date,
                      .status = "draft",
                      .created_at = now_rfc3339(),
                      .updated_at = std::nullopt};
  // The values follow the placeholders of kInsertAmendmentSql, which has none for the status: the
  // sixth value is the creation time. The optionals are bound as they are, so an absent
  // description or date is stored as NULL, not as empty text.
  auto inserted = run_statement(conn, kInsertAmendmentSql,
                                {amendment.id, amendment.trust_id, amendment.name, description, effective_date,
                                 amendment.created_at});
  if (!inserted) return std::unexpected(inserted.error());
  return amendment;
}

std::expected<std::vector<Amendment>, std::string> list_amendments(sqlite3* conn, std::string_view trust_id) {
  auto stmt = prepare_bound(conn, kListAmendmentsSql, {trust_id});
  if (!stmt) return std::unexpected(stmt.error());
  // Columns are matched to the fields of Amendment by position, which is why the query takes its
  // list from kAmendmentColumns. A column added there needs its field at the same place in the
  // record.
  return read_record_rows<Amendment>(*stmt);
}

std::expected<nlohmann::json, std::string> load_amendment_detail(sqlite3* conn, std::string_view amendment_id) {
  auto stmt = prepare_bound(conn, kLoadAmendmentSql, {amendment_id});
  if (!stmt) return std::unexpected(stmt.error());
  // The statement must stand on a row before read_record_row can take its columns. A missing
  // amendment ends the call here, before the clause and signature queries run.
  if (auto row = stmt->step_row(); !row) return std::unexpected(row.error());
  auto amendment = read_record_row<Amendment>(*stmt);
  if (!amendment) return std::unexpected(amendment.error());

  // The row reader decides what counts as unreadable; readable_value_trees then leaves that row
  // out, unlike the amendment row above, whose failure ends the call.
  auto clauses = readable_value_trees(conn, kAmendmentClausesSql, amendment_id, read_amendment_clause_row);
  if (!clauses) return std::unexpected(clauses.error());
  auto signatures = readable_value_trees(conn, kAmendmentSignaturesSql, amendment_id, read_amendment_signature_row);
  if (!signatures) return std::unexpected(signatures.error());

  // The json object keeps its keys sorted, so the order of these assignments does not affect the
  // reply.
  nlohmann::json detail = nlohmann::json::object();
  detail["amendment"] = to_json_value(*amendment);
  detail["clauses"] = std::move(*clauses);
  detail["signatures"] = std::move(*signatures);
  return detail;
}

// The statements run in array order and stop at the first failure; undoing the earlier ones is
// left to the caller's transaction. An id that matches no row deletes nothing and still succeeds.
std::expected<void, std::string> delete_amendment_rows(sqlite3* conn, std::string_view amendment_id) {
  for (std::string_view sql : kDeleteAmendmentSql)
    if (auto deleted = run_statement(conn, sql, {amendment_id}); !deleted) return deleted;
  return {};
}

// The placeholders run status, time, id, so the id is bound last although it is the first argument
// after the connection.
std::expected<void, std::string> set_amendment_status(sqlite3* conn, std::string_view amendment_id,
                                                      std::string_view status) {
  return run_statement(conn, kSetStatusSql, {status, now_rfc3339(), amendment_id});
}

// COUNT(*) gives one row even when nothing matches, so an unknown trust counts as 0 rather than
// failing.
std::expected<std::int32_t, std::string> count_amendments(sqlite3* conn, std::string_view trust_id) {
  return query_value<std::int32_t>(conn, kCountAmendmentsSql, {trust_id});
}

std::expected<nlohmann::json, std::string> create_amendment(Database& db, std::string trust_id, std::string name,
                                                            std::optional<std::string> description,
                                                            std::optional<std::string> effective_date) {
  return db.read(
      [&](sqlite3* conn) { return value_form(insert_amendment(conn, trust_id, name, description, effective_date)); });
}

std::expected<std::string, std::string> get_amendments(Database& db, std::string trust_id) {
  return db.read([&](sqlite3* conn) { return text_form(list_amendments(conn, trust_id)); });
}

// The detail is already a value tree with no record type of its own, so it is printed by
// compact_text where the list goes through text_form.
std::expected<std::string, std::string> get_amendment_detail(Database& db, std::string amendment_id) {
  return db.read([&](sqlite3* conn) { return compact_text(load_amendment_detail(conn, amendment_id)); });
}

std::expected<void, std::string> delete_amendment(Database& db, std::string amendment_id) {
  return db.write([&](sqlite3* conn) -> std::expected<void, std::string> {
    // The trust has to be read before the deletes: its id is found through the amendment row,
    // which is gone afterwards.
    const auto trust_id = trust_of_amendment(conn, amendment_id);
    // Must come before the rows change, as its partner below must come after. Without a trust both
    // calls are skipped, and the deletes still run.
    if (trust_id) before_assembly_change(conn, *trust_id);
    // Returning the error here skips after_assembly_change, so the terms are not rebuilt from a
    // deletion that failed.
    if (auto deleted = delete_amendment_rows(conn, amendment_id); !deleted) return deleted;
    if (trust_id) after_assembly_change(conn, *trust_id);
    return {};
  });
}

std::expected<void, std::string> update_amendment_status(Database& db, std::string amendment_id, std::string status) {
  return db.read([&](sqlite3* conn) { return set_amendment_status(conn, amendment_id, status); });
}

std::expected<std::int32_t, std::string> get_amendment_count(Database& db, std::string trust_id) {
  return db.read([&](sqlite3* conn) { return count_amendments(conn, trust_id); });
}

}  // namespace brindlemar
