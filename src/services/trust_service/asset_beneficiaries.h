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

// Replaces the asset's links in one transaction: on any failure the old links stay.
std::expected<void, std::string> set_asset_beneficiaries(Database& db, std::string asset_id,
                                                         std::vector<std::string> beneficiary_ids);

}  // namespace brindlemar
