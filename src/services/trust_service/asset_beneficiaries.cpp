#include "services/trust_service/asset_beneficiaries.h"

#include "db/rows.h"
#include "db/statement.h"

namespace brindlemar {

namespace {

constexpr std::string_view kListLinksSql = "SELECT beneficiary_id FROM asset_beneficiaries WHERE asset_id = ?1";
// The links of every asset of the trust, in the order the one-asset read gives them. Joined with
// the assets rather than read by the links' own trust column, so each asset answers exactly what
// the one-asset read answers for it.
constexpr std::string_view kTrustLinksSql =
    "SELECT ab.asset_id, ab.beneficiary_id FROM asset_beneficiaries ab JOIN assets a ON a.id = ab.asset_id "
    "WHERE a.trust_id = ?1 ORDER BY ab.asset_id, ab.beneficiary_id";
constexpr std::string_view kAssetTrustSql = "SELECT trust_id FROM assets WHERE id = ?1";

}  // namespace

std::expected<std::vector<std::string>, std::string> get_asset_beneficiaries(Database& db, std::string asset_id) {
  return db.read([&](sqlite3* conn) {
    return read_rows(conn, kListLinksSql, {asset_id}, RowRule::Fail, [](const Statement& row) { return row.text(0); });
  });
}

std::expected<std::vector<AssetLinks>, std::string> get_trust_asset_beneficiaries(Database& db, std::string trust_id) {
  return db.read([&](sqlite3* conn) -> std::expected<std::vector<AssetLinks>, std::string> {
    auto stmt = prepare_bound(conn, kTrustLinksSql, {trust_id});
    if (!stmt) return std::unexpected(stmt.error());
    std::vector<AssetLinks> assets;
    auto visited = visit_rows(*stmt, RowRule::Fail, [&](const Statement& row) -> std::expected<void, std::string> {
      auto asset_id = row.text(0);
      if (!asset_id) return std::unexpected(asset_id.error());
      auto beneficiary_id = row.text(1);
      if (!beneficiary_id) return std::unexpected(beneficiary_id.error());
      if (assets.empty() || assets.back().asset_id != *asset_id) assets.push_back({std::move(*asset_id), {}});
      assets.back().beneficiary_ids.push_back(std::move(*beneficiary_id));
      return {};
    });
    if (!visited) return std::unexpected(visited.error());
    return assets;
  });
}

std::expected<void, std::string> set_asset_beneficiaries(Database& db, std::string asset_id,
                                                         std::vector<std::string> beneficiary_ids) {
  // All or nothing: an id that names no beneficiary must not leave the asset half relinked.
  return db.write([&](sqlite3* conn) -> std::expected<void, std::string> {
    auto trust_id = query_value<std::string>(conn, kAssetTrustSql, {asset_id});
    if (!trust_id) return std::unexpected(trust_id.error());
    if (auto removed = execute(conn, kDeleteAssetLinksSql, {asset_id}); !removed)
      return std::unexpected(removed.error());
    auto insert = Statement::prepare(conn, kInsertAssetLinkSql);
    if (!insert) return std::unexpected(insert.error());
    for (const std::string& beneficiary_id : beneficiary_ids)
      if (auto inserted = insert->run({asset_id, beneficiary_id, *trust_id}); !inserted) return inserted;
    return {};
  });
}

}  // namespace brindlemar
