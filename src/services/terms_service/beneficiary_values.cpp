/*
 * Computes the placeholder values that describe a trust's beneficiaries, plus the vesting age. One
 * pass over the rows gathers the names, the primary shares and their total; the primary
 * beneficiaries then fill the shared placeholders, or the first row does when there is no primary
 * name. Relationship and address fields pass through the masking helper with the caller's reveal
 * flag, while names and shares are inserted as stored or computed. The vesting age is read
 * separately, from the clause configuration, and falls back to a default instead of failing.
 */
#include "services/terms_service/beneficiary_values.h"

#include <cmath>
#include <limits>
#include <optional>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "db/rows.h"
#include "db/statement.h"
#include "encryption/personal_masks.h"
#include "services/terms_service/clause_configs.h"
#include "services/terms_service/text_patterns.h"

namespace brindlemar {

namespace {

// read_beneficiary reads these columns by position, 0 to 8, so a change of their order must be
// made in both places.
constexpr std::string_view kBeneficiariesSql =
    "SELECT name, percentage, conditions, is_primary, relationship, address, city, state, zip FROM beneficiaries "
    "WHERE trust_id = ?";

constexpr std::string_view kVestingClauseId = "age_based_vesting";
constexpr std::string_view kDefaultVestingAge = "25";
constexpr std::string_view kSpendthriftMarker = "spendthrift";
constexpr std::string_view kSpendthriftException =
    "Notwithstanding the spendthrift protection, the Trustee may make distributions to satisfy legal obligations.";
constexpr std::string_view kSpendthriftDefault =
    "No beneficiary shall have the power to anticipate, assign, or encumber their interest.";
constexpr std::string_view kNoContingentRemainder = "the Primary Beneficiary";

// The fields a beneficiary row contributes besides its name and share.
struct BeneficiaryDetails {
  std::string relationship, address, city, state, zip, conditions;
};

struct BeneficiaryRow {
  std::string name;
  double percentage = 0;
  bool primary = false;
  BeneficiaryDetails details;
};

// A NULL share reads as 0 and a NULL detail as empty text, while a column that fails to read fails
// the row.
std::expected<BeneficiaryRow, std::string> read_beneficiary(const Statement& stmt) {
  BeneficiaryRow row;
  auto name = stmt.text(0);
  if (!name) return std::unexpected(name.error());
  row.name = std::move(*name);
  auto percentage = stmt.optional_double(1);
  if (!percentage) return std::unexpected(percentage.error());
  row.percentage = percentage->value_or(0);
  auto conditions = stmt.optional_text(2);
  if (!conditions) return std::unexpected(conditions.error());
  row.details.conditions = conditions->value_or("");
  auto is_primary = stmt.optional_int32(3);
  if (!is_primary) return std::unexpected(is_primary.error());
  // Only a stored 1 makes a primary beneficiary; NULL and every other number count as contingent.
  row.primary = *is_primary == 1;
  // The targets stand in the order of columns 4 to 8: index 2, for instance, puts column 6 into
  // the city.
  std::string* texts[] = {&row.details.relationship, &row.details.address, &row.details.city, &row.details.state,
                          &row.details.zip};
  for (int i = 0; i < 5; ++i) {
    auto text = stmt.optional_text(4 + i);
    if (!text) return std::unexpected(text.error());
    *texts[i] = text->value_or("");
  }
  return row;
}

void append_name(std::string& names, std::string_view name) {
  if (!names.empty()) names.append(", ");
  names.append(name);
}

std::string_view spendthrift_exceptions(std::string_view conditions) {
  // Lowering the text first lets "Spendthrift" or "SPENDTHRIFT" match, anywhere in the conditions.
  return unicode_lower(conditions).find(kSpendthriftMarker) != std::string::npos ? kSpendthriftException
                                                                                 : kSpendthriftDefault;
}

std::string share_sentence(std::string_view name, double percentage) {
  return fmt::format("{} shall receive {}% of any distributions made under this Trust.", name,
                     whole_percent(percentage));
}

}  // namespace

// Drops the fraction towards zero, so 33.9 gives 33 and -0.5 gives 0. NaN needs its own test
// because it fails both range comparisons, and the limits are handled before the cast because
// converting a double outside the 32-bit range is undefined: 1e12 gives 2147483647.
std::int32_t whole_percent(double percentage) {
  if (std::isnan(percentage)) return 0;
  if (percentage <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
    return std::numeric_limits<std::int32_t>::min();
  if (percentage >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
    return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(percentage);  // strictly inside the range: truncation is defined
}

std::vector<std::string> beneficiary_share_sentences(const std::vector<std::pair<std::string, double>>& shares) {
  std::vector<std::string> sentences;
  sentences.reserve(shares.size());
  // One sentence for each share in the given order; two shares under the same name are not merged.
  for (const auto& [name, percentage] : shares) sentences.push_back(share_sentence(name, percentage));
  return sentences;
}

std::expected<void, std::string> insert_beneficiary_values(sqlite3* conn, std::string_view trust_id, bool reveal,
                                                           PlaceholderValues& values) {
  auto rows = read_rows(conn, kBeneficiariesSql, {trust_id}, RowRule::Fail, read_beneficiary);
  // Returns before anything is inserted, so a failed read leaves the caller's values untouched.
  if (!rows) return std::unexpected(rows.error());

  std::string all_names, primary_names, contingent_names;
  // The primary total adds 32-bit whole percents and wraps on overflow, as stored totals always
  // have; the addition is done unsigned so the wrap is defined.
  std::uint32_t primary_total = 0;
  std::vector<std::pair<std::string, double>> primary_shares;
  std::optional<BeneficiaryRow> first_row;
  std::optional<BeneficiaryDetails> primary_details;

  for (const BeneficiaryRow& row : *rows) {
    append_name(all_names, row.name);
    if (!first_row) first_row = row;
    if (row.primary) {
      // Must run before the name is appended: the empty list is what marks the first primary row,
      // and primary_details is dereferenced below once the list has content.
      if (primary_names.empty()) primary_details = row.details;
      append_name(primary_names, row.name);
      // Each share is cut to a whole number before it is added, so two shares of 33.5 total 66,
      // not 67.
      primary_total += static_cast<std::uint32_t>(whole_percent(row.percentage));
      primary_shares.emplace_back(row.name, row.percentage);
    } else {
      append_name(contingent_names, row.name);
    }
  }

  const auto personal = [reveal](const std::string& stored) { return printed_personal_value(stored, reveal); };
  const auto insert_details = [&](const BeneficiaryDetails& d) {
    values.insert_or_assign("BENEFICIARY_RELATIONSHIP", personal(d.relationship));
    values.insert_or_assign("BENEFICIARY_ADDRESS", personal(d.address));
    values.insert_or_assign("BENEFICIARY_CITY", personal(d.city));
    values.insert_or_assign("BENEFICIARY_STATE", personal(d.state));
    values.insert_or_assign("BENEFICIARY_ZIP", personal(d.zip));
  };

  values.insert_or_assign("BENEFICIARY_LIST", all_names.empty() ? std::string(kPlaceholderBlank) : all_names);
  // With no beneficiary rows neither branch runs, and these placeholders keep whatever the
  // caller's map already held.
  if (!primary_names.empty()) {
    values.insert_or_assign("BENEFICIARY_NAME", primary_names);
    // With several primary beneficiaries the names are joined, but the relationship, the address
    // and the conditions come from the first of them alone.
    insert_details(*primary_details);
    // The cast back to signed shows a negative total as negative: shares of -5 and 3 print as -2%.
    values.insert_or_assign("BENEFICIARY_PERCENTAGE", fmt::format("{}%", static_cast<std::int32_t>(primary_total)));
    values.insert_or_assign("PRIMARY_OR_CONTINGENT", "Primary");
    std::string details;
    for (const std::string& sentence : beneficiary_share_sentences(primary_shares)) {
      if (!details.empty()) details.push_back(' ');
      details.append(sentence);
    }
    values.insert_or_assign("BENEFICIARY_DETAILS", std::move(details));
    values.insert_or_assign("SPENDTHRIFT_EXCEPTIONS", std::string(spendthrift_exceptions(primary_details->conditions)));
  } else if (first_row) {
    // Only the first row is described here, even when there are more contingent beneficiaries; the
    // others appear in the list and the remainder text.
    values.insert_or_assign("BENEFICIARY_NAME", first_row->name);
    insert_details(first_row->details);
    values.insert_or_assign("BENEFICIARY_PERCENTAGE", fmt::format("{}%", whole_percent(first_row->percentage)));
    values.insert_or_assign("PRIMARY_OR_CONTINGENT", "Contingent");
    values.insert_or_assign("BENEFICIARY_DETAILS", share_sentence(first_row->name, first_row->percentage));
    values.insert_or_assign("SPENDTHRIFT_EXCEPTIONS",
                            std::string(spendthrift_exceptions(first_row->details.conditions)));
  }
  // Set in every case, so a trust without contingent beneficiaries, or without any, names the
  // primary one here.
  values.insert_or_assign("REMAINDER_DISTRIBUTION",
                          contingent_names.empty() ? std::string(kNoContingentRemainder) : contingent_names);
  return {};
}

void insert_vesting_age(sqlite3* conn, std::string_view trust_id, PlaceholderValues& values) {
  // A lambda, so that each early return yields an age and the insert below always happens.
  const auto vesting_age = [&]() -> std::string {
    auto text = read_trust_clause_configs(conn, trust_id);
    if (!text || !*text) return std::string(kDefaultVestingAge);
    const nlohmann::json config = nlohmann::json::parse(**text, nullptr, /*allow_exceptions=*/false);
    if (!config.is_array()) return std::string(kDefaultVestingAge);  // a failed parse is discarded, not an array
    for (const nlohmann::json& entry : config) {
      if (!entry.is_object()) continue;
      const auto id = entry.find("clause_id");
      // The type test has to precede get_ref, which throws when the JSON value is not a string.
      if (id == entry.end() || !id->is_string() || id->get_ref<const std::string&>() != kVestingClauseId) continue;
      // Only the first vesting entry counts, whether or not it is included in the terms.
      const auto custom = entry.find("custom_text");
      if (custom == entry.end() || !custom->is_string()) return std::string(kDefaultVestingAge);
      // A custom wording in which no number is found gives the default age, just as a missing one
      // does.
      return first_decimal_number(custom->get_ref<const std::string&>()).value_or(std::string(kDefaultVestingAge));
    }
    return std::string(kDefaultVestingAge);
  };
  values.insert_or_assign("VESTING_AGE", vesting_age());
}

}  // namespace brindlemar
