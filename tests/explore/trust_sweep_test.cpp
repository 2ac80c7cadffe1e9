// The fault sweeps of a trust's life as the page makes it: creating one with parties (personal
// values in their personal columns), an asset and a document; updating the trust and its
// parties; deleting a document and then the trust. Every invariant of sweep_invariants.h holds at
// every kill and error point, between the requests as well as inside each.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <fmt/format.h>

#include "explore/fault_sweep.h"
#include "explore/sweep_invariants.h"
#include "explore/sweep_world.h"
#include "support/personal_data.h"
#include "support/sqlite_file.h"

namespace brindlemar::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A trust's kind of party from the shared table.
json party_data(const std::string& kind) {
  for (const auto& party : testing::parties_with_personal_values())
    if (party.kind == kind) return party.data;
  return json::object();
}

// Every sweep here changes the database in many small transactions: the points inside SQLite's
// own commit are taken at a stride, the points of the last stretch and each request's bounds
// in full.
constexpr std::uint64_t kStride = 8;

FaultSweep trust_sweep(const std::string& operation, SweepWorld& world, std::vector<HostRequest> requests) {
  FaultSweep sweep;
  sweep.operation = operation;
  sweep.prepare = [&world] { world.restore(); };
  sweep.requests = std::move(requests);
  sweep.stride = kStride;
  return sweep;
}

SweepPlaces places_of(const SweepWorld& world) {
  SweepPlaces places;
  places.data_dir = world.data();
  return places;
}

TEST(TrustSweep, CreateATrustWithPartiesAssetsAndDocuments) {
  SweepWorld world;
  const fs::path file = world.files() / "letter.pdf";
  testing::write_bytes(file, "%PDF-1.4 LETTER");
  world.save();
  json document = party_data("document");
  document["file_path"] = file.string();
  FaultSweep sweep = trust_sweep(
      "create a trust with parties, assets and documents", world,
      {{"create_trust", {{"name", "New"}, {"trustType", "revocable"}, {"state", "NY"}}},
       {"create_entity", {{"entityType", "grantor"}, {"name", "Gail"}, {"data", party_data("grantor")}}},
       {"create_entity", {{"entityType", "beneficiary"}, {"name", "Ben"}, {"data", party_data("beneficiary")}}},
       {"create_entity", {{"entityType", "asset"}, {"name", "House"}, {"data", party_data("asset")}}},
       {"create_entity", {{"entityType", "document"}, {"name", "letter.pdf"}, {"data", document}}}});
  // Each entity goes to the trust the first reply made.
  sweep.shape = [](const HostRequest& request, const std::vector<json>& replies) {
    HostRequest shaped = request;
    if (request.command == "create_entity" && !replies.empty()) shaped.args["trustId"] = replies[0]["value"]["id"];
    return shaped;
  };
  sweep_with_every_invariant(sweep, world, places_of(world));
}

// The id of the first entity of `kind` ("grantors") in the world's first trust.
std::string first_of(const SweepWorld& world, const std::string& kind) {
  return world.entities()[0][kind][0]["id"].get<std::string>();
}

TEST(TrustSweep, UpdateATrustAndItsParties) {
  SweepWorld world;
  // Terms edited by hand, which each party change rebuilds in its own transaction: a rebuild
  // that a kill could part from its change shows in the terms.
  testing::RawFile(world.db()).exec("UPDATE trusts SET terms = 'hand edited'");
  world.save();
  const std::string trust = world.trusts()[0];
  json grantor = party_data("grantor");
  grantor["name"] = "Party grantor";
  grantor["address"] = "1 New Road";
  json beneficiary = party_data("beneficiary");
  beneficiary["name"] = "Party beneficiary";
  beneficiary["email"] = "new@example.org";
  sweep_with_every_invariant(
      trust_sweep(
          "update a trust and its parties", world,
          {{"update_trust", {{"id", trust}, {"name", "Renamed"}, {"state", "WA"}}},
           {"update_entity",
            {{"entityType", "grantor"}, {"id", first_of(world, "grantors")}, {"trustId", trust}, {"data", grantor}}},
           {"update_entity",
            {{"entityType", "beneficiary"},
             {"id", first_of(world, "beneficiaries")},
             {"trustId", trust},
             {"data", beneficiary}}}}),
      world, places_of(world));
}

TEST(TrustSweep, DeleteADocumentAndThenTheTrust) {
  SweepWorld world;
  world.save();
  const std::string trust = world.trusts()[0];
  sweep_with_every_invariant(
      trust_sweep(
          "delete a document and then its trust", world,
          {{"delete_entity", {{"entityType", "document"}, {"id", first_of(world, "documents")}, {"trustId", trust}}},
           {"delete_trust", {{"id", trust}}}}),
      world, places_of(world));
}

// A clause configuration of one clause, the trust's declaration in `wording`.
json declaration_clause(const std::string& wording) {
  return json::array({{{"clause_id", "trust_declaration"},
                       {"category", "core"},
                       {"is_included", true},
                       {"custom_text", wording},
                       {"order", 1}}});
}

TEST(TrustSweep, SaveATrustsClauseConfiguration) {
  SweepWorld world;
  world.save();
  const json clauses = declaration_clause("Swept wording");
  sweep_with_every_invariant(
      trust_sweep("save a trust's clause configuration", world,
                  {{"save_trust_clause_configs", {{"trustId", world.trusts()[0]}, {"clauses", clauses.dump()}}}}),
      world, places_of(world));
}

// The clause editor's draft made final: the configuration, the drafts' deletion and the terms
// the new configuration assembles are one change, so no kill leaves terms that still count as
// assembled from the configuration before.
TEST(TrustSweep, FlushATrustsClauseDraft) {
  SweepWorld world;
  const std::string trust = world.trusts()[0];
  const json clauses = declaration_clause("Drafted wording");
  testing::RawFile(world.db())
      .exec(fmt::format("INSERT INTO trust_clause_configs_temp (id, trust_id, clauses, created_at) VALUES "
                        "('draft-1', '{}', '{}', '2024-01-01T00:00:00+00:00')",
                        trust, clauses.dump()));
  world.save();
  sweep_with_every_invariant(trust_sweep("flush a trust's clause draft", world,
                                         {{"flush_temp_to_final", {{"trustId", trust}}}}),
                             world, places_of(world));
}

// The value of the `at`th reply so far (null when that request has not answered yet).
json reply_value(const std::vector<json>& replies, std::size_t at) {
  return at < replies.size() ? replies[at].value("value", json()) : json();
}

// An amendment's whole life: made, given a clause that is then left out of the terms and
// promoted to the catalogue, signed, executed and deleted. Each step that touches the terms
// rebuilds them in its own transaction.
TEST(TrustSweep, AmendATrust) {
  SweepWorld world;
  world.save();
  const std::string trust = world.trusts()[0];
  FaultSweep sweep = trust_sweep(
      "amend a trust", world,
      {{"create_amendment",
        {{"trustId", trust}, {"name", "First amendment"}, {"description", "Swept"}, {"effectiveDate", "2024-06-01"}}},
       {"add_amendment_clause",
        {{"clauseId", "trust_declaration"},
         {"action", "modify"},
         {"newText", "An amended clause."},
         {"isIncludedInTerms", true}}},
       {"toggle_amendment_clause_in_terms", {{"isIncluded", false}}},
       {"add_amendment_signature", {{"signerName", "Gail"}, {"signerType", "grantor"}, {"signedDate", "2024-06-02"}}},
       {"update_amendment_status", {{"status", "executed"}}},
       {"promote_amendment_clause_to_global", json::object()},
       {"delete_amendment", json::object()}});
  // Every later request names the amendment, or its clause, that the first two made.
  sweep.shape = [](const HostRequest& request, const std::vector<json>& replies) {
    HostRequest shaped = request;
    const json amendment = reply_value(replies, 0), clause = reply_value(replies, 1);
    if (request.command == "toggle_amendment_clause_in_terms" ||
        request.command == "promote_amendment_clause_to_global")
      shaped.args["clauseId"] = clause.is_object() ? clause.value("id", "") : "";
    else if (request.command != "create_amendment")
      shaped.args["amendmentId"] = amendment.is_object() ? amendment.value("id", "") : "";
    return shaped;
  };
  sweep_with_every_invariant(sweep, world, places_of(world));
}

// The terms by hand and back: typed, marked notarized, reverted to a stored version, rebuilt
// from the clauses; a grantor's version kept and restored, an asset's beneficiaries set, the
// tax identifier cleared and a clause draft saved.
TEST(TrustSweep, EditTheTermsAndRestoreVersions) {
  SweepWorld world;
  const std::string trust = world.trusts()[0];
  testing::RawFile(world.db())
      .exec(fmt::format("INSERT INTO terms_versions (id, trust_id, version_number, terms_text, created_at) VALUES "
                        "('version-1', '{}', 1, 'Terms of version one', '2024-01-01T00:00:00+00:00')",
                        trust));
  world.save();
  const json clauses = declaration_clause("Drafted wording");
  FaultSweep sweep = trust_sweep(
      "edit the terms and restore versions", world,
      {{"update_trust_terms", {{"trustId", trust}, {"terms", "Terms typed by hand"}}},
       {"update_trust_terms_notarized", {{"trustId", trust}, {"notarized", true}}},
       {"revert_to_version", {{"trustId", trust}, {"versionId", "version-1"}}},
       {"rebuild_trust_terms", {{"trustId", trust}}},
       {"create_grantor_version", {{"grantorId", first_of(world, "grantors")}}},
       {"restore_grantor_version", json::object()},
       {"set_asset_beneficiaries",
        {{"assetId", first_of(world, "assets")}, {"beneficiaryIds", json::array({first_of(world, "beneficiaries")})}}},
       {"clear_trust_tax_id", {{"trustId", trust}}},
       {"save_temp_clause_configs", {{"trustId", trust}, {"clauses", clauses.dump()}}}});
  // The restore names the version the request before it kept.
  sweep.shape = [](const HostRequest& request, const std::vector<json>& replies) {
    HostRequest shaped = request;
    const json version = reply_value(replies, 4);
    if (request.command == "restore_grantor_version")
      shaped.args["versionId"] = version.is_object() ? version.value("id", "") : "";
    return shaped;
  };
  sweep_with_every_invariant(sweep, world, places_of(world));
}

}  // namespace
}  // namespace brindlemar::test
