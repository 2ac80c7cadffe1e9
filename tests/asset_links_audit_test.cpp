/*
 * Checks, through the app's commands, how assets are linked to beneficiaries and how audit entries
 * are read back. The link tests replace the links of an asset and read them by asset or by trust;
 * the audit test counts the entries that creating and updating trusts leave behind. SQL is used
 * directly to see a stored column or to put a row into a state for a read to meet.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "support/trust_fixture.h"

using nlohmann::json;

namespace brindlemar {
namespace {

using AssetLinks = testing::TrustFixture;
using AuditReads = testing::TrustFixture;

// Gives ids a fixed order so that sets can be compared whatever order the read answers. An element
// that is not a string makes the JSON conversion throw.
std::vector<std::string> sorted_ids(const json& ids) {
  std::vector<std::string> out(ids.begin(), ids.end());
  std::sort(out.begin(), out.end());
  return out;
}

TEST_F(AssetLinks, SetReplacesTheWholeSetInOneStep) {
  const std::string asset = create("asset", "A", {{"type", "bank"}});
  const std::string a = create("beneficiary", "A", json::object());
  const std::string b = create("beneficiary", "B", json::object());
  const std::string c = create("beneficiary", "C", json::object());
  const auto links = [&] { return sorted_ids(app_.ok("get_asset_beneficiaries", {{"assetId", asset}})); };
  const auto sorted = [](std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
  };

  // A repeated id is accepted and gives one link: a, b, a reads back as a and b.
  app_.ok("set_asset_beneficiaries", {{"assetId", asset}, {"beneficiaryIds", {a, b, a}}});
  EXPECT_EQ(links(), sorted({a, b}));
  app_.ok("set_asset_beneficiaries", {{"assetId", asset}, {"beneficiaryIds", {b, c}}});
  EXPECT_EQ(links(), sorted({b, c}));

  // An id that names no beneficiary fails the call and leaves the old links as they were.
  EXPECT_EQ(app_.error("set_asset_beneficiaries", {{"assetId", asset}, {"beneficiaryIds", {a, "missing", b}}}),
            "FOREIGN KEY constraint failed");
  // The valid id a stands before the missing one in the list, yet it is not linked, and b and c
  // are back: both the removal and the inserts were undone.
  EXPECT_EQ(links(), sorted({b, c}));

  // An explicit empty list removes the links, whereas leaving the key out is refused further down.
  app_.ok("set_asset_beneficiaries", {{"assetId", asset}, {"beneficiaryIds", json::array()}});
  EXPECT_TRUE(links().empty());

  EXPECT_EQ(app_.error("set_asset_beneficiaries", {{"assetId", "nope"}, {"beneficiaryIds", {a}}}),
            "Query returned no rows");
  EXPECT_EQ(app_.ok("get_asset_beneficiaries", {{"assetId", "nope"}}), json::array());
  EXPECT_NE(app_.error("set_asset_beneficiaries", {{"assetId", asset}}).find("missing required key beneficiaryIds"),
            std::string::npos);
}

TEST_F(AssetLinks, LinksCarryTheAssetsTrust) {
  const std::string other = app_.ok("create_trust", {{"name", "O"}, {"trustType", "living"}})["id"];
  const std::string asset = create("asset", "A", {{"type", "bank"}});
  const std::string foreign = create("beneficiary", "F", json::object(), other);
  // A beneficiary of another trust is accepted; the link row takes its trust from the asset.
  app_.ok("set_asset_beneficiaries", {{"assetId", asset}, {"beneficiaryIds", {foreign}}});
  EXPECT_EQ(cell("SELECT trust_id AS v FROM asset_beneficiaries WHERE asset_id = ?1", asset), "text:" + trust_);
}

// The trust's allocations in one read answer, asset by asset, what the one-asset read answers:
// linked assets only, with their links in the same order, and nothing of another trust.
TEST_F(AssetLinks, OneReadGivesEveryAssetsLinksOfTheTrust) {
  const std::string other = app_.ok("create_trust", {{"name", "O"}, {"trustType", "living"}})["id"];
  std::vector<std::string> assets, beneficiaries;
  for (int i = 0; i < 4; ++i) assets.push_back(create("asset", "A" + std::to_string(i), {{"type", "bank"}}));
  for (int i = 0; i < 3; ++i) beneficiaries.push_back(create("beneficiary", "B" + std::to_string(i), json::object()));
  const std::string foreign_asset = create("asset", "F", {{"type", "bank"}}, other);
  const std::string foreign_heir = create("beneficiary", "F", json::object(), other);
  // Listed against creation order, so the comparison also covers the order of the links.
  app_.ok("set_asset_beneficiaries",
          {{"assetId", assets[0]}, {"beneficiaryIds", {beneficiaries[2], beneficiaries[0]}}});
  app_.ok("set_asset_beneficiaries", {{"assetId", assets[2]}, {"beneficiaryIds", beneficiaries}});
  // The foreign beneficiary still appears under this trust, because the link belongs to the
  // asset's trust.
  app_.ok("set_asset_beneficiaries", {{"assetId", assets[3]}, {"beneficiaryIds", {beneficiaries[1], foreign_heir}}});
  app_.ok("set_asset_beneficiaries", {{"assetId", foreign_asset}, {"beneficiaryIds", {foreign_heir}}});

  json expected = json::object();
  for (const std::string& asset : assets) {
    const json ids = app_.ok("get_asset_beneficiaries", {{"assetId", asset}});
    if (!ids.empty()) expected[asset] = ids;
  }
  // Asset 1 was given no links and must have no key, which leaves three of the four assets.
  ASSERT_EQ(expected.size(), 3u);
  EXPECT_EQ(app_.ok("get_trust_asset_beneficiaries", {{"trustId", trust_}}), expected);
  EXPECT_EQ(app_.ok("get_trust_asset_beneficiaries", {{"trustId", other}}), (json{{foreign_asset, {foreign_heir}}}));
  EXPECT_EQ(app_.ok("get_trust_asset_beneficiaries", {{"trustId", "nope"}}), json::object());
  EXPECT_NE(app_.error("get_trust_asset_beneficiaries").find("missing required key trustId"), std::string::npos);

  // A link that cannot be read fails the read rather than answer part of the allocations.
  sql("PRAGMA foreign_keys = OFF");
  // SQLite never treats a BLOB as equal to a TEXT, so the cast id matches no beneficiary; with
  // foreign keys enforced the update would be refused.
  sql("UPDATE asset_beneficiaries SET beneficiary_id = CAST(beneficiary_id AS BLOB) WHERE asset_id = ?1", {assets[2]});
  EXPECT_FALSE(app_.error("get_trust_asset_beneficiaries", {{"trustId", trust_}}).empty());
}

TEST_F(AuditReads, NewestFirstWithinTheLimit) {
  const std::string other = app_.ok("create_trust", {{"name", "O"}, {"trustType", "living"}})["id"];
  for (int i = 0; i < 3; ++i) app_.ok("update_trust", {{"id", trust_}});
  const json all = app_.ok("get_audit_logs", {{"trustId", nullptr}, {"limit", 100u}});
  // Two creations and three updates make five entries. Newest first, the updates take indexes 0 to
  // 2, the creation of O index 3 and that of the fixture's trust index 4.
  ASSERT_EQ(all.size(), 5u);
  EXPECT_EQ(all[0]["details"], "Updated trust: " + trust_);
  EXPECT_EQ(all[3]["details"], "Created trust: O");
  // Entries written close together may carry equal timestamps, so neighbours may tie.
  for (std::size_t i = 1; i < all.size(); ++i) EXPECT_GE(all[i - 1]["timestamp"], all[i]["timestamp"]);
  EXPECT_EQ(app_.ok("get_audit_logs").size(), 5u);
  EXPECT_EQ(app_.ok("get_audit_logs", {{"limit", 0u}}), json::array());
  // An empty trustId is a filter that matches nothing, while null or no trustId reads the entries
  // of every trust.
  EXPECT_EQ(app_.ok("get_audit_logs", {{"trustId", ""}}), json::array());
  EXPECT_EQ(app_.ok("get_audit_logs", {{"trustId", other}}).size(), 1u);
  EXPECT_EQ(app_.ok("get_audit_logs", {{"trustId", trust_}, {"limit", 2u}}).size(), 2u);

  sql("UPDATE audit_logs SET details = NULL WHERE trust_id = ?1", {other});
  // The entry whose details are NULL is left out and the other four are still answered, unlike the
  // link read, which fails as a whole.
  EXPECT_EQ(app_.ok("get_audit_logs").size(), 4u);
  EXPECT_NE(app_.error("get_audit_logs", {{"limit", "100"}}).find("expected u32"), std::string::npos);
}

}  // namespace
}  // namespace brindlemar
