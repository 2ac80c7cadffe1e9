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

TEST(TrustSweep, SaveATrustsClauseConfiguration) {
  SweepWorld world;
  world.save();
  const json clauses = json::array({{{"clause_id", "trust_declaration"},
                                     {"category", "core"},
                                     {"is_included", true},
                                     {"custom_text", "Swept wording"},
                                     {"order", 1}}});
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
  const json clauses = json::array({{{"clause_id", "trust_declaration"},
                                     {"category", "core"},
                                     {"is_included", true},
                                     {"custom_text", "Drafted wording"},
                                     {"order", 1}}});
  testing::RawFile(world.db())
      .exec(fmt::format("INSERT INTO trust_clause_configs_temp (id, trust_id, clauses, created_at) VALUES "
                        "('draft-1', '{}', '{}', '2024-01-01T00:00:00+00:00')",
                        trust, clauses.dump()));
  world.save();
  sweep_with_every_invariant(trust_sweep("flush a trust's clause draft", world,
                                         {{"flush_temp_to_final", {{"trustId", trust}}}}),
                             world, places_of(world));
}

}  // namespace
}  // namespace brindlemar::test
