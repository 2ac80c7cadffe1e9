/*
 * Produces the wording for moving one asset into a trust. The asset type selects a template id,
 * the template text comes from the database or from the built-in wording, and PlaceholderFiller
 * puts the trust's values into it. Template and values are read inside one db.read call, under the
 * same lock.
 */
#include "services/terms_service/transfer_wording.h"

#include <utility>

#include "db/rows.h"
#include "db/template_texts.h"
#include "services/terms_service/placeholder_values.h"

namespace brindlemar {

namespace {

constexpr std::string_view kTemplateTextSql = "SELECT default_terms FROM templates WHERE id = ?";
constexpr std::string_view kInsuranceTemplateId = "asset_assignment_insurance";
constexpr std::string_view kGeneralTemplateId = "asset_assignment_other";

// Types missing from this table get the general template, so a new type needs an entry only when
// it has a template of its own.
constexpr std::pair<std::string_view, std::string_view> kTemplateByAssetType[] = {
    {"real_estate", "asset_assignment_real_estate"},
    {"bank_account", "asset_assignment_bank_account"},
    {"investment", "asset_assignment_investment"},
    {"vehicle", "asset_assignment_vehicle"},
    {"business_interest", "asset_assignment_business"},
    {"insurance", kInsuranceTemplateId},
    {"personal_property", "asset_assignment_personal_property"},
};

std::optional<std::string> read_template_text(sqlite3* conn, std::string_view template_id) {
  auto text = query_value<std::string>(conn, kTemplateTextSql, {template_id});
  // A missing row and a failed read look the same to the caller, and both lead to the built-in
  // wording.
  if (!text) return std::nullopt;
  return std::move(*text);
}

// The built-in wording equals the catalogue's insurance and general rows; every type but
// insurance falls back to the general one.
std::string builtin_wording(std::string_view asset_type) {
  const BuiltinTemplate* builtin =
      find_builtin_template(asset_type == "insurance" ? kInsuranceTemplateId : kGeneralTemplateId);
  // Without a built-in entry the wording is empty, and the call goes on with that instead of
  // failing.
  return builtin ? std::string(builtin->default_terms) : std::string();
}

}  // namespace

std::string_view transfer_template_id(std::string_view asset_type) {
  for (const auto& [type, id] : kTemplateByAssetType)
    if (type == asset_type) return id;
  return kGeneralTemplateId;
}

std::expected<std::string, std::string> generate_transfer_wording(Database& db, std::string trust_id,
                                                                  std::string asset_type) {
  return db.read([&](sqlite3* conn) -> std::expected<std::string, std::string> {
    // The fallback is coarser than the table: "vehicle" selects asset_assignment_vehicle, but if
    // that row cannot be read it gets the general built-in wording. A row with an empty text
    // counts as found.
    std::string wording =
        read_template_text(conn, transfer_template_id(asset_type)).value_or(builtin_wording(asset_type));
    auto values = build_placeholder_values(conn, trust_id, /*reveal=*/false);
    if (!values) return std::unexpected(values.error());
    // The page fills the effective date itself, so that placeholder stays as written.
    return PlaceholderFiller(*values, UnfilledPlaceholders::Keep, "EFFECTIVE_DATE").fill(wording);
  });
}

}  // namespace brindlemar
