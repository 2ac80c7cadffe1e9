#include "services/trust_service/asset_beneficiaries.h"

#include "db/rows.h"
#include "db/statement.h"

namespace brindlemar {

namespace {

constexpr std::string_view kListLinksSql = "SELECT beneficiary_id FROM asset_beneficiaries WHERE asset_id = ?1";
constexpr std::string_view kAssetTrustSql = "SELECT trust_id FROM assets WHERE id = ?1";

}  // namespace

std::expected<std::vector<std::string>, std::string> get_asset_beneficiaries(Database& db, std::string asset_id) {
  return db.read([&](sqlite3* conn) {
    return read_rows(conn, kListLinksSql, {asset_id}, RowRule::Fail, [](const Statement& row) { return row.text(0); });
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
