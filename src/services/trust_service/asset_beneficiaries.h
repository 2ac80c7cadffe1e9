// The beneficiaries an asset goes to: a set of links in `asset_beneficiaries`.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "db/database.h"

namespace brindlemar {

// The link statements other writers share: the full backup's import adds links as this service
// does, and deleting an asset takes its links first.
inline constexpr std::string_view kInsertAssetLinkSql =
    "INSERT OR IGNORE INTO asset_beneficiaries (asset_id, beneficiary_id, trust_id) VALUES (?1, ?2, ?3)";
inline constexpr std::string_view kDeleteAssetLinksSql = "DELETE FROM asset_beneficiaries WHERE asset_id = ?1";

std::expected<std::vector<std::string>, std::string> get_asset_beneficiaries(Database& db, std::string asset_id);

// One asset's links: its beneficiaries' ids in the order get_asset_beneficiaries gives them.
struct AssetLinks {
  std::string asset_id;
  std::vector<std::string> beneficiary_ids;
};

// The links of every asset of a trust in one read, the assets in id order; an asset without
// links is left out, and a trust without assets (or no such trust) gives none.
std::expected<std::vector<AssetLinks>, std::string> get_trust_asset_beneficiaries(Database& db, std::string trust_id);

// Replaces the asset's links in one transaction: on any failure the old links stay.
std::expected<void, std::string> set_asset_beneficiaries(Database& db, std::string asset_id,
                                                         std::vector<std::string> beneficiary_ids);

}  // namespace brindlemar
