// The beneficiaries an asset goes to: a set of links in `asset_beneficiaries`.
#pragma once

#include <expected>
#include <string>
#include <vector>

#include "db/database.h"

namespace brindlemar {

std::expected<std::vector<std::string>, std::string> get_asset_beneficiaries(Database& db, std::string asset_id);

// Replaces the asset's links in one transaction: on any failure the old links stay.
std::expected<void, std::string> set_asset_beneficiaries(Database& db, std::string asset_id,
                                                         std::vector<std::string> beneficiary_ids);

}  // namespace brindlemar
