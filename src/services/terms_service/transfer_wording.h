// The wording by which the grantor moves one asset into the trust: the asset-assignment
// template for the asset's type, filled from the trust's placeholder values with personal
// values as stored. "{{EFFECTIVE_DATE}}" is always left for the page to fill with the date the
// user picks. Takes the database lock for its whole run; reads only.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "db/database.h"

namespace brindlemar {

// The template id an asset type selects (exact, case-sensitive; any other type: the general one).
std::string_view transfer_template_id(std::string_view asset_type);

// A missing or unreadable template falls back to the built-in wording; only a failure of the
// placeholder values fails the call.
std::expected<std::string, std::string> generate_transfer_wording(Database& db, std::string trust_id,
                                                                  std::string asset_type);

}  // namespace brindlemar
