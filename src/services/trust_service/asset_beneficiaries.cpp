#include "services/trust_service/asset_beneficiaries.h"

#include "db/statement.h"

namespace brindlemar {

namespace {

constexpr std::string_view kListLinksSql = "SELECT beneficiary_id FROM asset_beneficiaries WHERE asset_id = ?1";
constexpr std::string_view kAssetTrustSql = "SELECT trust_id FROM assets WHERE id = ?1";
constexpr std::string_view kRemoveLinksSql = "DELETE FROM asset_beneficiaries WHERE asset_id = ?1";
constexpr std::string_view kInsertLinkSql =
    "INSERT OR IGNORE INTO asset_beneficiaries (asset_id, beneficiary_id, trust_id) VALUES (?1, ?2, ?3)";

}  // namespace

std::expected<std::vector<std::string>, std::string> get_asset_beneficiaries(Database& db, std::string asset_id) {
  auto guard = db.lock();
  if (!guard) return std::unexpected(guard.error());
  auto stmt = Statement::prepare(guard->conn(), kListLinksSql);
  if (!stmt) return std::unexpected(stmt.error());
  if (auto bound = stmt->bind_text(1, asset_id); !bound) return std::unexpected(bound.error());
  std::vector<std::string> ids;
  for (;;) {
    auto row = stmt->step();
    if (!row) return std::unexpected(row.error());
    if (*row == StepResult::Done) return ids;
    auto id = stmt->text(0);
    if (!id) return std::unexpected(id.error());
    ids.push_back(std::move(*id));
  }
}

std::expected<void, std::string> set_asset_beneficiaries(Database& db, std::string asset_id,
                                                         std::vector<std::string> beneficiary_ids) {
  // All or nothing: an id that names no beneficiary must not leave the asset half relinked.
  return db.write([&](sqlite3* conn) -> std::expected<void, std::string> {
    std::string trust_id;
    {
      auto stmt = Statement::prepare(conn, kAssetTrustSql);
      if (!stmt) return std::unexpected(stmt.error());
      if (auto bound = stmt->bind_text(1, asset_id); !bound) return std::unexpected(bound.error());
      auto row = stmt->step();
      if (!row) return std::unexpected(row.error());
      if (*row != StepResult::Row) return std::unexpected(std::string(kNoRowsText));
      auto read = stmt->text(0);
      if (!read) return std::unexpected(read.error());
      trust_id = std::move(*read);
    }

    if (auto removed = execute_sql(conn, kRemoveLinksSql, {asset_id}); !removed)
      return std::unexpected(removed.error());
    auto insert = Statement::prepare(conn, kInsertLinkSql);
    if (!insert) return std::unexpected(insert.error());
    for (const std::string& beneficiary_id : beneficiary_ids) {
      std::expected<void, std::string> bound = insert->bind_text(1, asset_id);
      if (bound) bound = insert->bind_text(2, beneficiary_id);
      if (bound) bound = insert->bind_text(3, trust_id);
      if (!bound) return std::unexpected(bound.error());
      if (auto inserted = insert->execute(); !inserted) return std::unexpected(inserted.error());
      (void)insert->reset();
    }
    return {};
  });
}

}  // namespace brindlemar
