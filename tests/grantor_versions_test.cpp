/*
 * Checks how a grantor's details are numbered, saved and brought back. Commands go through app_,
 * while cell, count and sql work on the database directly. Creating a grantor saves version 1, and
 * an update saves the details as they stood before writing, so after an update the newest version
 * holds the previous details. A restore saves the current details first, then copies the chosen
 * version back.
 */
#include <gtest/gtest.h>

#include "support/trust_fixture.h"

using nlohmann::json;

namespace brindlemar {
namespace {

using GrantorVersions = testing::TrustFixture;

std::vector<int> numbers(const json& versions) {
  std::vector<int> out;
  for (const json& v : versions) out.push_back(v["version"]);
  return out;
}

TEST_F(GrantorVersions, NumberedPerGrantorAndListedNewestFirst) {
  const std::string gail = create("grantor", "Gail", {{"address", "1 Elm"}, {"conditions", "none"}});
  json versions = app_.ok("get_grantor_versions", {{"grantorId", gail}, {"entityType", "grantor"}});
  ASSERT_EQ(versions.size(), 1u);
  EXPECT_EQ(versions[0]["version"], 1);
  EXPECT_EQ(versions[0]["name"], "Gail");
  EXPECT_EQ(versions[0]["address"], "1 Elm");
  EXPECT_EQ(versions[0]["conditions"], "none");
  EXPECT_EQ(versions[0]["grantor_id"], gail);

  const json v2 = app_.ok("create_grantor_version", {{"grantorId", gail}});
  EXPECT_EQ(v2["version"], 2);
  // The update snapshots the details before it writes.
  app_.ok("update_entity", {{"entityType", "grantor"},
                            {"id", gail},
                            {"trustId", trust_},
                            {"data", {{"name", "Gail B"}, {"address", "2 Oak"}}}});
  versions = app_.ok("get_grantor_versions", {{"grantorId", gail}, {"entityType", "grantor"}});
  EXPECT_EQ(numbers(versions), (std::vector<int>{3, 2, 1}));
  // Version 3 was taken by the update, so it still holds 1 Elm although the grantor now has 2 Oak.
  EXPECT_EQ(versions[0]["address"], "1 Elm");

  const std::string other = create("grantor", "Otto", json::object());
  EXPECT_EQ(numbers(app_.ok("get_grantor_versions", {{"grantorId", other}, {"entityType", "grantor"}})),
            (std::vector<int>{1}));
  // An unknown grantor has an empty list, but asking for a snapshot of one is an error.
  EXPECT_EQ(app_.ok("get_grantor_versions", {{"grantorId", "nobody"}, {"entityType", "grantor"}}), json::array());
  EXPECT_EQ(app_.error("create_grantor_version", {{"grantorId", "nobody"}}),
            "Grantor not found: Query returned no rows");
}

TEST_F(GrantorVersions, RestoreKeepsTheCurrentDetailsFirst) {
  const std::string g = create("grantor", "V1", {{"email", "one@x"}});
  for (const char* name : {"V2", "V3", "V4"})
    app_.ok("update_entity", {{"entityType", "grantor"}, {"id", g}, {"trustId", trust_}, {"data", {{"name", name}}}});
  // Versions 1..4 now hold V1, V1, V2, V3; the grantor holds V4.
  json versions = app_.ok("get_grantor_versions", {{"grantorId", g}, {"entityType", "grantor"}});
  ASSERT_EQ(numbers(versions), (std::vector<int>{4, 3, 2, 1}));
  // With the newest first, index 1 is version 3, the snapshot that the update to V3 took while the
  // name was still V2.
  const json version3 = versions[1];
  const std::string trust_updated = cell("SELECT updated_at AS v FROM trusts WHERE id = ?1", trust_);

  const json restored = app_.ok("restore_grantor_version", {{"versionId", version3["id"]}});
  EXPECT_EQ(restored, version3);
  EXPECT_EQ(cell("SELECT name AS v FROM grantors WHERE id = ?1", g), "text:V2");
  // The update to V2 sent a name and no email, which cleared one@x, so version 3 has no email to
  // bring back.
  EXPECT_EQ(cell("SELECT email AS v FROM grantors WHERE id = ?1", g), "null:");
  EXPECT_NE(cell("SELECT updated_at AS v FROM trusts WHERE id = ?1", trust_), trust_updated);
  versions = app_.ok("get_grantor_versions", {{"grantorId", g}, {"entityType", "grantor"}});
  ASSERT_EQ(numbers(versions), (std::vector<int>{5, 4, 3, 2, 1}));
  // The name that the restore replaced is kept as version 5, so a restore can itself be undone.
  EXPECT_EQ(versions[0]["name"], "V4");

  const json audit = app_.ok("get_audit_logs", {{"trustId", trust_}, {"limit", 2u}});
  // The newest entry comes first: the snapshot is logged before the restore that caused it.
  EXPECT_EQ(audit[0]["action"], "restore");
  EXPECT_EQ(audit[0]["entity_type"], "grantor_version");
  EXPECT_EQ(audit[0]["entity_id"], version3["id"]);
  EXPECT_EQ(audit[0]["details"], "Restored grantor " + g + " to version 3");
  EXPECT_EQ(audit[1]["details"], "Created grantor version 5");

  EXPECT_EQ(app_.error("restore_grantor_version", {{"versionId", "nope"}}), "Query returned no rows");
}

TEST_F(GrantorVersions, AnUnreadableHighestNumberFailsTheSnapshot) {
  const std::string g = create("grantor", "G", json::object());
  // Creation left a single version; with text in its number, MAX returns text and no next number
  // can be derived.
  sql("UPDATE grantor_versions SET version = 'one' WHERE grantor_id = ?1", {g});
  const std::int64_t before = count("SELECT COUNT(*) FROM grantor_versions");
  EXPECT_EQ(app_.error("create_grantor_version", {{"grantorId", g}}),
            "Invalid column type Text at index: 0, name: COALESCE(MAX(version), 0)");
  // The update itself goes on without a version.
  app_.ok("update_entity", {{"entityType", "grantor"}, {"id", g}, {"trustId", trust_}, {"data", {{"name", "G2"}}}});
  EXPECT_EQ(count("SELECT COUNT(*) FROM grantor_versions"), before);
  EXPECT_EQ(cell("SELECT name AS v FROM grantors WHERE id = ?1", g), "text:G2");
}

}  // namespace
}  // namespace brindlemar
