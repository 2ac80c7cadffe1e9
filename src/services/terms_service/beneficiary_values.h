// The beneficiary part of the placeholder values: the names, shares and sentences derived from
// the trust's beneficiaries in one pass, and the vesting age taken from the trust's clause
// configuration. Both run inside build_placeholder_values, under its caller's database lock.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "services/terms_service/placeholder_values.h"

struct sqlite3;

namespace brindlemar {

// A percentage as a whole number: truncated toward zero, saturated to the signed 32-bit range,
// not-a-number as 0 (33.9 -> 33, -0.5 -> 0).
std::int32_t whole_percent(double percentage);

// "{name} shall receive {whole percent}% of any distributions made under this Trust." for each
// (name, percentage), in order.
std::vector<std::string> beneficiary_share_sentences(const std::vector<std::pair<std::string, double>>& shares);

// Inserts BENEFICIARY_LIST, BENEFICIARY_NAME and its details, PRIMARY_OR_CONTINGENT,
// BENEFICIARY_DETAILS, SPENDTHRIFT_EXCEPTIONS and REMAINDER_DISTRIBUTION. Any failure of the
// beneficiaries read (a row or a column included) is returned and ends the computation.
std::expected<void, std::string> insert_beneficiary_values(sqlite3* conn, std::string_view trust_id, bool reveal,
                                                           PlaceholderValues& values);

// Inserts VESTING_AGE: the first run of decimal digits in the custom text of the configuration's
// first "age_based_vesting" entry, else "25". Never fails.
void insert_vesting_age(sqlite3* conn, std::string_view trust_id, PlaceholderValues& values);

}  // namespace brindlemar
