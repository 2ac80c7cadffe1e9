/*
 * Trust rows are read through one column list and one row reader, so listing and loading give the
 * same `Trust` shape. `load_trust` and `touch_trust` work on a connection the caller already
 * holds, while the other commands open their own read or write. An edit runs one small UPDATE for
 * each given field, surrounds a state change with the two assembly hooks, and then reads the trust
 * back. A deletion walks a fixed list of statements inside one transaction.
 */
#include "services/trust_service/trust_records.h"

#include <array>

#include <fmt/format.h>

#include "db/audit_log.h"
#include "db/rows.h"
#include "models/timestamp.h"
#include "services/terms_service/clause_configs.h"
#include "services/terms_service/terms_regeneration.h"

namespace brindlemar {

namespace {

// Both SELECTs take their columns from `kTrustColumns`, whose order `read_trust_row` depends on.
const std::string kListTrustsSql = fmt::format("SELECT {} FROM trusts ORDER BY updated_at DESC", kTrustColumns);
const std::string kLoadTrustSql = fmt::format("SELECT {} FROM trusts WHERE id = ?1", kTrustColumns);

// The five field updates share one parameter layout, value, time and id, which lets `apply` in
// `update_trust` run any of them.
constexpr std::string_view kUpdateNameSql = "UPDATE trusts SET name = ?1, updated_at = ?2 WHERE id = ?3";
constexpr std::string_view kUpdateTypeSql = "UPDATE trusts SET type = ?1, updated_at = ?2 WHERE id = ?3";
constexpr std::string_view kUpdateStateSql = "UPDATE trusts SET state = ?1, updated_at = ?2 WHERE id = ?3";
// The established date keeps the first effective date ever stored.
constexpr std::string_view kUpdateEffectiveDateSql =
    "UPDATE trusts SET effective_date = ?1, established_date = COALESCE(established_date, ?1), updated_at = ?2 "
    "WHERE id = ?3";
constexpr std::string_view kUpdateDraftSql = "UPDATE trusts SET is_draft = ?1, updated_at = ?2 WHERE id = ?3";

constexpr std::string_view kTouchTrustSql = "UPDATE trusts SET updated_at = ?1 WHERE id = ?2";

// Rows that refer to another row go before the row they refer to (foreign keys are enforced
// and nothing cascades).
constexpr std::array<std::string_view, 18> kDeleteTrustSql = {
    "DELETE FROM grantor_versions WHERE grantor_id IN (SELECT id FROM grantors WHERE trust_id = ?1)",
    "DELETE FROM asset_beneficiaries WHERE trust_id = ?1",
    "DELETE FROM amendment_clauses WHERE amendment_id IN (SELECT id FROM amendments WHERE trust_id = ?1)",
    "DELETE FROM amendment_signatures WHERE amendment_id IN (SELECT id FROM amendments WHERE trust_id = ?1)",
    "DELETE FROM amendments WHERE trust_id = ?1",
    "DELETE FROM terms_versions WHERE trust_id = ?1",
    kDeleteClauseDraftsSql,
    "DELETE FROM beneficiaries WHERE trust_id = ?1",
    "DELETE FROM trustees WHERE trust_id = ?1",
    "DELETE FROM grantors WHERE trust_id = ?1",
    "DELETE FROM representatives WHERE trust_id = ?1",
    "DELETE FROM trust_protectors WHERE trust_id = ?1",
    "DELETE FROM assets WHERE trust_id = ?1",
    "DELETE FROM documents WHERE trust_id = ?1",
    "DELETE FROM meeting_minutes WHERE trust_id = ?1",
    "DELETE FROM trust_clause_configs WHERE trust_id = ?1",
    "DELETE FROM audit_logs WHERE trust_id = ?1",
    "DELETE FROM trusts WHERE id = ?1",
};

// `store` runs only when the read succeeded. The false result stops the `&&` chain in
// `read_trust_row`, so `error` holds the message of the first column that failed.
template <class T, class F>
bool take(std::expected<T, std::string>&& read, F&& store, std::string& error) {
  if (!read) {
    error = std::move(read.error());
    return false;
  }
  store(std::move(*read));
  return true;
}

}  // namespace

// The indexes 0 to 12 are positions in `kTrustColumns`. Adding or moving a column there means
// renumbering here, or values land in the wrong fields.
std::expected<Trust, std::string> read_trust_row(const Statement& stmt) {
  Trust trust;
  std::string error;
  const bool ok = take(
                      stmt.text(0), [&](auto v) { trust.id = std::move(v); }, error) &&
                  take(
                      stmt.text(1), [&](auto v) { trust.name = std::move(v); }, error) &&
                  take(
                      stmt.text(2), [&](auto v) { trust.type = std::move(v); }, error) &&
                  take(
                      stmt.optional_text(3), [&](auto v) { trust.state = std::move(v); }, error) &&
                  take(
                      stmt.text(4), [&](auto v) { trust.created_at = std::move(v); }, error) &&
                  take(
                      stmt.text(5), [&](auto v) { trust.updated_at = std::move(v); }, error) &&
                  take(
                      stmt.optional_text(6), [&](auto v) { trust.established_date = std::move(v); }, error) &&
                  take(
                      stmt.optional_text(7), [&](auto v) { trust.effective_date = std::move(v); }, error) &&
                  take(
                      stmt.optional_text(8), [&](auto v) { trust.terms = std::move(v); }, error) &&
                  take(
                      stmt.boolean(9), [&](bool v) { trust.is_draft = v; }, error) &&
                  take(
                      stmt.boolean(10), [&](bool v) { trust.is_encrypted = v; }, error) &&
                  take(
                      stmt.optional_text(11), [&](auto v) { trust.trust_settings = std::move(v); }, error);
  if (!ok) return std::unexpected(std::move(error));
  // The SELECT turns a NULL flag into 0, so it reads as false; any other integer but 0 reads as
  // true.
  if (auto notarized = stmt.int32(12)) trust.terms_notarized = *notarized != 0;
  return trust;
}

std::expected<Trust, std::string> load_trust(sqlite3* conn, std::string_view trust_id) {
  return read_first_row(conn, kLoadTrustSql, {trust_id}, read_trust_row);
}

// The argument order is time first, then id, as the statement numbers them.
std::expected<void, std::string> touch_trust(sqlite3* conn, std::string_view trust_id, std::string_view now) {
  return run_statement(conn, kTouchTrustSql, {now, trust_id});
}

std::expected<std::vector<Trust>, std::string> get_trusts(Database& db) {
  // Unlike the template catalogue read at creation, this listing does not skip bad rows: one
  // unreadable trust fails the whole call.
  return db.read([](sqlite3* conn) { return read_rows(conn, kListTrustsSql, {}, RowRule::Fail, read_trust_row); });
}

std::expected<Trust, std::string> get_trust(Database& db, std::string id) {
  return db.read([&](sqlite3* conn) { return load_trust(conn, id); });
}

// An empty optional means the field is left alone, so this command cannot set a state or an
// effective date back to NULL. With no field given, only the audit entry is written and
// `updated_at` stays as it was.
std::expected<Trust, std::string> update_trust(Database& db, std::string id, std::optional<std::string> name,
                                               std::optional<std::string> trust_type, std::optional<std::string> state,
                                               std::optional<std::string> effective_date,
                                               std::optional<bool> is_draft) {
  const std::string now = now_rfc3339();
  // One statement per given field, in a fixed order, all in one transaction: the first failure
  // ends the command with none of them applied.
  auto updated = db.write([&](sqlite3* conn) -> std::expected<void, std::string> {
    // Captures the one timestamp and the id, so each field changed by this call carries the same
    // `updated_at`.
    const auto apply = [&](std::string_view sql, SqlArg value) { return run_statement(conn, sql, {value, now, id}); };
    // The state chooses the clauses' wording.
    if (state) before_assembly_change(conn, id);
    if (name)
      if (auto r = apply(kUpdateNameSql, *name); !r) return r;
    if (trust_type)
      if (auto r = apply(kUpdateTypeSql, *trust_type); !r) return r;
    if (state)
      if (auto r = apply(kUpdateStateSql, *state); !r) return r;
    // One value serves both columns. With no established date, a first effective date A is stored
    // in both; a later date B replaces the effective date, and the established date stays A.
    if (effective_date)
      if (auto r = apply(kUpdateEffectiveDateSql, *effective_date); !r) return r;
    if (is_draft)
      if (auto r = apply(kUpdateDraftSql, *is_draft); !r) return r;
    // Pairs with the call made before the first UPDATE, so the two enclose the state write. A
    // change of name, type, date or draft flag alone triggers neither.
    if (state) after_assembly_change(conn, id);

    (void)log_audit(conn, id, "update", "trust", id, fmt::format("Updated trust: {}", id));
    return {};
  });
  if (!updated) return std::unexpected(updated.error());
  // The read starts only after the write has returned, so the caller gets the stored row,
  // including whatever the assembly hook did to it. An id that no trust has ends in the error of
  // `load_trust`.
  return get_trust(db, std::move(id));
}

std::expected<void, std::string> delete_trust(Database& db, std::string id) {
  return db.write([&](sqlite3* conn) -> std::expected<void, std::string> {
    // Every statement takes the trust id as ?1. Those with a subquery find their rows through
    // `grantors` or `amendments`, so they must run while those parents still exist. The trust's
    // audit entries are deleted too, and no new one is written.
    for (std::string_view sql : kDeleteTrustSql)
      if (auto deleted = execute(conn, sql, {id}); !deleted) return std::unexpected(deleted.error());
    return {};
  });
}

}  // namespace brindlemar
