#include "services/trust_service/trust_records.h"

#include <array>

#include <fmt/format.h>

#include "db/audit_log.h"
#include "models/timestamp.h"

namespace brindlemar {

namespace {

const std::string kListTrustsSql = fmt::format("SELECT {} FROM trusts ORDER BY updated_at DESC", kTrustColumns);
const std::string kLoadTrustSql = fmt::format("SELECT {} FROM trusts WHERE id = ?1", kTrustColumns);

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
    "DELETE FROM trust_clause_configs_temp WHERE trust_id = ?1",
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

std::expected<Trust, std::string> read_trust_row(const Statement& stmt) {
  Trust trust;
  std::string error;
  const bool ok = take(stmt.text(0), [&](auto v) { trust.id = std::move(v); }, error) &&
                  take(stmt.text(1), [&](auto v) { trust.name = std::move(v); }, error) &&
                  take(stmt.text(2), [&](auto v) { trust.type = std::move(v); }, error) &&
                  take(stmt.optional_text(3), [&](auto v) { trust.state = std::move(v); }, error) &&
                  take(stmt.text(4), [&](auto v) { trust.created_at = std::move(v); }, error) &&
                  take(stmt.text(5), [&](auto v) { trust.updated_at = std::move(v); }, error) &&
                  take(stmt.optional_text(6), [&](auto v) { trust.established_date = std::move(v); }, error) &&
                  take(stmt.optional_text(7), [&](auto v) { trust.effective_date = std::move(v); }, error) &&
                  take(stmt.optional_text(8), [&](auto v) { trust.terms = std::move(v); }, error) &&
                  take(stmt.boolean(9), [&](bool v) { trust.is_draft = v; }, error) &&
                  take(stmt.boolean(10), [&](bool v) { trust.is_encrypted = v; }, error) &&
                  take(stmt.optional_text(11), [&](auto v) { trust.trust_settings = std::move(v); }, error);
  if (!ok) return std::unexpected(std::move(error));
  if (auto notarized = stmt.int32(12)) trust.terms_notarized = *notarized != 0;
  return trust;
}

std::expected<Trust, std::string> load_trust(sqlite3* conn, std::string_view trust_id) {
  auto stmt = Statement::prepare(conn, kLoadTrustSql);
  if (!stmt) return std::unexpected(stmt.error());
  if (auto bound = stmt->bind_text(1, trust_id); !bound) return std::unexpected(bound.error());
  auto row = stmt->step();
  if (!row) return std::unexpected(row.error());
  if (*row != StepResult::Row) return std::unexpected(std::string(kNoRowsText));
  return read_trust_row(*stmt);
}

std::expected<void, std::string> touch_trust(sqlite3* conn, std::string_view trust_id, std::string_view now) {
  auto changed = execute_sql(conn, kTouchTrustSql, {now, trust_id});
  if (!changed) return std::unexpected(changed.error());
  return {};
}

std::expected<std::vector<Trust>, std::string> get_trusts(Database& db) {
  auto guard = db.lock();
  if (!guard) return std::unexpected(guard.error());
  auto stmt = Statement::prepare(guard->conn(), kListTrustsSql);
  if (!stmt) return std::unexpected(stmt.error());
  std::vector<Trust> trusts;
  for (;;) {
    auto row = stmt->step();
    if (!row) return std::unexpected(row.error());
    if (*row == StepResult::Done) return trusts;
    auto trust = read_trust_row(*stmt);
    if (!trust) return std::unexpected(trust.error());
    trusts.push_back(std::move(*trust));
  }
}

std::expected<Trust, std::string> get_trust(Database& db, std::string id) {
  auto guard = db.lock();
  if (!guard) return std::unexpected(guard.error());
  return load_trust(guard->conn(), id);
}

std::expected<Trust, std::string> update_trust(Database& db, std::string id, std::optional<std::string> name,
                                               std::optional<std::string> trust_type,
                                               std::optional<std::string> state,
                                               std::optional<std::string> effective_date,
                                               std::optional<bool> is_draft) {
  const std::string now = now_rfc3339();
  {
    auto guard = db.lock();
    if (!guard) return std::unexpected(guard.error());
    sqlite3* conn = guard->conn();

    // One statement per given field, in a fixed order; the first failure ends the command and
    // leaves the earlier ones applied.
    const auto apply = [&](std::string_view sql, const auto& bind_value) -> std::expected<void, std::string> {
      auto stmt = Statement::prepare(conn, sql);
      if (!stmt) return std::unexpected(stmt.error());
      if (auto b = bind_value(*stmt); !b) return std::unexpected(b.error());
      if (auto b = stmt->bind_text(2, now); !b) return std::unexpected(b.error());
      if (auto b = stmt->bind_text(3, id); !b) return std::unexpected(b.error());
      if (auto done = stmt->execute(); !done) return std::unexpected(done.error());
      return {};
    };
    const auto text_field = [&](std::string_view sql, const std::optional<std::string>& value) {
      return apply(sql, [&](Statement& s) { return s.bind_text(1, *value); });
    };
    if (name)
      if (auto r = text_field(kUpdateNameSql, name); !r) return std::unexpected(r.error());
    if (trust_type)
      if (auto r = text_field(kUpdateTypeSql, trust_type); !r) return std::unexpected(r.error());
    if (state)
      if (auto r = text_field(kUpdateStateSql, state); !r) return std::unexpected(r.error());
    if (effective_date)
      if (auto r = text_field(kUpdateEffectiveDateSql, effective_date); !r) return std::unexpected(r.error());
    if (is_draft)
      if (auto r = apply(kUpdateDraftSql, [&](Statement& s) { return s.bind_int(1, *is_draft ? 1 : 0); }); !r)
        return std::unexpected(r.error());

    (void)log_audit(conn, id, "update", "trust", id, fmt::format("Updated trust: {}", id));
  }
  return get_trust(db, std::move(id));
}

std::expected<void, std::string> delete_trust(Database& db, std::string id) {
  return db.write([&](sqlite3* conn) -> std::expected<void, std::string> {
    for (std::string_view sql : kDeleteTrustSql)
      if (auto deleted = execute_sql(conn, sql, {id}); !deleted) return std::unexpected(deleted.error());
    return {};
  });
}

}  // namespace brindlemar
