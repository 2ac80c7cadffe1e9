/*
 * Checks that a trust's tax id lives as the "tax_id" key inside the trust_settings JSON, and that
 * setting or clearing it leaves the other keys alone. The tests call the commands on the fixture's
 * trust and read the raw column beside the answers. Unreadable settings and unknown trusts are
 * covered as well.
 */
#include <gtest/gtest.h>

#include "support/trust_fixture.h"

using nlohmann::json;

namespace brindlemar {
namespace {

using TaxId = testing::TrustFixture;

TEST_F(TaxId, RoundTripKeepsTheSettingsObjectSorted) {
  // Reads the column anew at each call; cell puts the value's storage type in front, hence
  // "text:".
  const auto settings = [&] { return cell("SELECT trust_settings AS v FROM trusts WHERE id = ?1", trust_); };
  EXPECT_TRUE(app_.ok("get_trust_tax_id", {{"trustId", trust_}}).is_null());
  // The surrounding spaces must survive both storing and reading: the id is not trimmed.
  app_.ok("set_trust_tax_id", {{"trustId", trust_}, {"taxId", " 12-3456789 "}});
  EXPECT_EQ(settings(), R"(text:{"auto_regenerate":true,"tax_id":" 12-3456789 "})");
  EXPECT_EQ(app_.ok("get_trust_tax_id", {{"trustId", trust_}}), " 12-3456789 ");
  app_.ok("set_trust_tax_id", {{"trustId", trust_}, {"taxId", "98-7654321"}});
  EXPECT_EQ(settings(), R"(text:{"auto_regenerate":true,"tax_id":"98-7654321"})");
  app_.ok("clear_trust_tax_id", {{"trustId", trust_}});
  // Clearing removes the key instead of storing a null under it.
  EXPECT_EQ(settings(), R"(text:{"auto_regenerate":true})");
  EXPECT_TRUE(app_.ok("get_trust_tax_id", {{"trustId", trust_}}).is_null());

  const json audit = app_.ok("get_audit_logs", {{"trustId", trust_}, {"limit", 3u}});
  EXPECT_EQ(audit[0]["details"], "Cleared tax ID");
  EXPECT_EQ(audit[1]["details"], "Updated tax ID");
  EXPECT_EQ(audit[0]["action"], "update");
  EXPECT_EQ(audit[0]["entity_type"], "trust");

  // Settings that are no object are replaced, not merged.
  for (const char* stored : {"not json", "[1]", R"({"tax_id":5,"title_format":"x"})"}) {
    sql("UPDATE trusts SET trust_settings = ?1 WHERE id = ?2", {stored, trust_});
    EXPECT_TRUE(app_.ok("get_trust_tax_id", {{"trustId", trust_}}).is_null()) << stored;
  }
  // The loop's last value is still stored, so the number 5 is overwritten and title_format kept.
  app_.ok("set_trust_tax_id", {{"trustId", trust_}, {"taxId", "1"}});
  EXPECT_EQ(settings(), R"(text:{"tax_id":"1","title_format":"x"})");
  // Text that does not parse gives way to a new object holding the tax id alone; auto_regenerate
  // is not put back.
  sql("UPDATE trusts SET trust_settings = 'garbage' WHERE id = ?1", {trust_});
  app_.ok("set_trust_tax_id", {{"trustId", trust_}, {"taxId", "2"}});
  EXPECT_EQ(settings(), R"(text:{"tax_id":"2"})");
  // Clearing on NULL settings stores an empty object, not NULL.
  sql("UPDATE trusts SET trust_settings = NULL WHERE id = ?1", {trust_});
  app_.ok("clear_trust_tax_id", {{"trustId", trust_}});
  EXPECT_EQ(settings(), "text:{}");
}

TEST_F(TaxId, UnknownTrustWritesNothing) {
  // Counts the entries of all trusts, so one logged under the unknown id would show too.
  const std::int64_t audits = count("SELECT COUNT(*) FROM audit_logs");
  EXPECT_EQ(app_.error("get_trust_tax_id", {{"trustId", "nope"}}), "Query returned no rows");
  EXPECT_EQ(app_.error("set_trust_tax_id", {{"trustId", "nope"}, {"taxId", "1"}}), "Query returned no rows");
  EXPECT_EQ(app_.error("clear_trust_tax_id", {{"trustId", "nope"}}), "Query returned no rows");
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_logs"), audits);
}

}  // namespace
}  // namespace brindlemar
