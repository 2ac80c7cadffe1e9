/*
 * Maps the command names for trusts, entities, grantor versions, tax ids, beneficiaries and audit
 * logs to service functions. Nearly all rows bind the service function itself; the two beneficiary
 * reads go through wrappers that build the JSON reply by hand and pass a service error on
 * unchanged.
 */
#include "commands/trust_commands.h"

#include "models/document.h"
#include "models/people.h"
#include "models/trust.h"
#include "services/trust_service/asset_beneficiaries.h"
#include "services/trust_service/audit_reads.h"
#include "services/trust_service/grantor_versions.h"
#include "services/trust_service/trust_creation.h"
#include "services/trust_service/trust_entities.h"
#include "services/trust_service/trust_records.h"
#include "services/trust_service/trust_tax_id.h"

namespace brindlemar {

namespace {

// The list of ids is a JSON array of strings.
std::expected<nlohmann::json, std::string> asset_beneficiaries_reply(Database& db, std::string asset_id) {
  auto ids = get_asset_beneficiaries(db, std::move(asset_id));
  if (!ids) return std::unexpected(ids.error());
  // Parentheses matter here: with braces, nlohmann::json may take the list as the single element
  // of a new array. An empty list becomes [].
  return nlohmann::json(std::move(*ids));
}

// An object from each linked asset's id to its list of beneficiary ids.
std::expected<nlohmann::json, std::string> trust_asset_beneficiaries_reply(Database& db, std::string trust_id) {
  auto assets = get_trust_asset_beneficiaries(db, std::move(trust_id));
  if (!assets) return std::unexpected(assets.error());
  // Starts as an explicit object because a default-constructed json is null; a trust without
  // linked assets thus answers {} and not null.
  nlohmann::json reply = nlohmann::json::object();
  // The loop variable is a non-const reference so that each id list can be moved out instead of
  // copied. Should an asset id come twice, the later list replaces the earlier one.
  for (AssetLinks& asset : *assets) reply[asset.asset_id] = std::move(asset.beneficiary_ids);
  return reply;
}

// Argument entries follow the order of the function's parameters: asset_beneficiaries_reply takes
// (db, asset_id), and its row lists TakesDb, then Text<"assetId">. Neighbouring Text entries, such
// as id and trustId in delete_entity, are of the same kind, so a swapped pair would not show up as
// a type mismatch. The entity rows that write take an entityType and serve all kinds through one
// command each.
constexpr CommandEntry kTrustCommands[] = {
    {"get_trusts", &run_command<&get_trusts, TakesDb>},
    {"get_trust", &run_command<&get_trust, TakesDb, Text<"id">>},
    {"create_trust",
     &run_command<&create_trust, TakesDb, Text<"name">, Text<"trustType">, OptText<"state">, OptText<"effectiveDate">>},
    {"update_trust", &run_command<&update_trust, TakesDb, Text<"id">, OptText<"name">, OptText<"trustType">,
                                  OptText<"state">, OptText<"effectiveDate">, OptBool<"isDraft">>},
    {"delete_trust", &run_command<&delete_trust, TakesDb, Text<"id">>},
    {"get_entities", &run_command<&get_entities, TakesDb, Text<"trustId">>},
    {"create_entity",
     &run_command<&create_entity, TakesDb, Text<"entityType">, Text<"trustId">, Text<"name">, Json<"data">>},
    {"update_entity",
     &run_command<&update_entity, TakesDb, Text<"entityType">, Text<"id">, Text<"trustId">, Json<"data">>},
    {"delete_entity", &run_command<&delete_entity, TakesDb, Text<"entityType">, Text<"id">, Text<"trustId">>},
    {"create_grantor_version", &run_command<&create_grantor_version, TakesDb, Text<"grantorId">>},
    {"get_grantor_versions", &run_command<&get_grantor_versions, TakesDb, Text<"grantorId">, Text<"entityType">>},
    {"restore_grantor_version", &run_command<&restore_grantor_version, TakesDb, Text<"versionId">>},
    {"get_trust_tax_id", &run_command<&get_trust_tax_id, TakesDb, Text<"trustId">>},
    {"set_trust_tax_id", &run_command<&set_trust_tax_id, TakesDb, Text<"trustId">, Text<"taxId">>},
    {"clear_trust_tax_id", &run_command<&clear_trust_tax_id, TakesDb, Text<"trustId">>},
    {"get_asset_beneficiaries", &run_command<&asset_beneficiaries_reply, TakesDb, Text<"assetId">>},
    {"get_trust_asset_beneficiaries", &run_command<&trust_asset_beneficiaries_reply, TakesDb, Text<"trustId">>},
    {"set_asset_beneficiaries",
     &run_command<&set_asset_beneficiaries, TakesDb, Text<"assetId">, TextList<"beneficiaryIds">>},
    {"get_audit_logs", &run_command<&get_audit_logs, TakesDb, OptText<"trustId">, OptU32<"limit">>},
};

}  // namespace

// Points into the static table; callers get a view and own nothing.
std::span<const CommandEntry> trust_commands() { return kTrustCommands; }

}  // namespace brindlemar
