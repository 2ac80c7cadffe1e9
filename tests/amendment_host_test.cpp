// An amendment's life through build/brindlemar-host as the page drives it: its clauses folded
// into the trust's regenerated terms, promotion to the catalogue, deletion, and a restart; the
// database file is looked at through a second connection.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "support/host_process.h"
#include "support/sqlite_file.h"
#include "support/test_db.h"

using brindlemar::testing::HostProcess;
using brindlemar::testing::query_value;
using brindlemar::testing::RawFile;
using brindlemar::testing::TempDir;
using nlohmann::json;

namespace brindlemar {
namespace {

// The content of a reply that is a JSON string holding JSON text.
json parsed_text(HostProcess& host, std::string_view cmd, const json& args) {
  // The reply is decoded twice, once by the host helper into a JSON string and then here into the
  // array or object inside it. A reply that is not a string gives null, whose size is 0, instead
  // of a type error from get.
  const json value = host.value(cmd, args);
  return value.is_string() ? json::parse(value.get<std::string>()) : json();
}

// Returns the new clause's id. The clauseId goes out as an empty string because leaving it out is
// refused by a NOT NULL constraint, as the test below checks.
std::string clause(HostProcess& host, const std::string& amendment, const std::string& text, bool included) {
  return host.value("add_amendment_clause", {{"amendmentId", amendment},
                                             {"clauseId", ""},
                                             {"action", "add"},
                                             {"originalText", nullptr},
                                             {"newText", text},
                                             {"isIncludedInTerms", included}})["id"];
}

// The terms as the page regenerates them after a toggle: generated, stored, read back.
std::string regenerated_terms(HostProcess& host, const std::string& trust) {
  const json generated = host.value("generate_terms_command", {{"trustId", trust}});
  // Without a text nothing is stored, and the empty result makes the caller's own check fail.
  if (!generated.is_string()) return {};
  host.value("update_trust_terms", {{"trustId", trust}, {"terms", generated}});
  // Reading the trust back proves that the update kept the generated text unchanged, so callers
  // may compare the returned text as if it were the stored one.
  const json stored = host.value("get_trust", {{"id", trust}})["terms"];
  EXPECT_EQ(stored, generated);
  return generated.get<std::string>();
}

// The size test has to come first: on a shorter text the unsigned subtraction would wrap round,
// and compare would throw for a start past the end.
bool ends_with(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(AmendmentHost, ClausesReachTheTermsArePromotedAndLeaveWithTheirAmendment) {
  TempDir dir;
  const auto db_file = dir.path() / "brindlemar.db";
  // These ids are declared outside the block because the checks on the database file and the
  // restarted host still need them once the first host object is gone.
  std::string trust, older, newer, older_in, older_out, newer_in;
  {
    HostProcess host(dir.path());
    trust = host.value("create_trust", {{"name", "Family"}, {"trustType", "living"}, {"state", "CA"}})["id"];
    // The terms before any amendment are the baseline. Later expectations are this text plus
    // amendment parts, so the test does not depend on the wording of the configured clauses.
    const std::string plain_terms = regenerated_terms(host, trust);
    ASSERT_FALSE(plain_terms.empty());

    older =
        host.value("create_amendment", {{"trustId", trust}, {"name", "First codicil"}, {"description", "Boat"}})["id"];
    // An explicit null date is accepted here, just as the missing one was for the first amendment.
    newer = host.value("create_amendment",
                       {{"trustId", trust}, {"name", "Second codicil"}, {"effectiveDate", nullptr}})["id"];
    older_in = clause(host, older, "The trustee may sell the boat.", true);
    // This clause starts excluded, so it has to stay out of the terms until it is toggled.
    older_out = clause(host, older, "The trustee may buy a plane.", false);
    newer_in = clause(host, newer, "The protector may veto sales.", true);
    const json signature = host.value("add_amendment_signature", {{"amendmentId", older},
                                                                  {"signerName", "Gus"},
                                                                  {"signerType", "grantor"},
                                                                  {"signedDate", "2024-05-01"},
                                                                  {"notes", "<b>in ink</b>"}});
    // Markup in the notes comes back as sent, neither escaped nor stripped.
    EXPECT_EQ(signature["notes"], "<b>in ink</b>");

    const json detail = parsed_text(host, "get_amendment_detail", {{"amendmentId", older}});
    EXPECT_EQ(detail["amendment"]["name"], "First codicil");
    EXPECT_EQ(detail["amendment"]["description"], "Boat");
    ASSERT_EQ(detail["clauses"].size(), 2u);
    EXPECT_EQ(detail["signatures"], json::array({signature}));

    EXPECT_TRUE(host.value("update_amendment_status", {{"amendmentId", older}, {"status", "signed"}}).is_null());
    EXPECT_EQ(host.value("get_amendment_count", {{"trustId", trust}}), 2);
    const json listed = parsed_text(host, "get_amendments", {{"trustId", trust}});
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0]["id"], newer);
    EXPECT_EQ(listed[1]["status"], "signed");

    // Included clauses follow the configured ones: newest amendment first, then oldest clause first.
    const std::string newer_part = "\n--- Amendment: Second codicil ---\n\nThe protector may veto sales.\n\n";
    const std::string boat = "\n--- Amendment: First codicil ---\n\nThe trustee may sell the boat.\n\n";
    const std::string plane = "\n--- Amendment: First codicil ---\n\nThe trustee may buy a plane.\n\n";
    // The plane clause is missing here because its flag is still false, although it belongs to the
    // same amendment as the boat clause.
    EXPECT_EQ(regenerated_terms(host, trust), plain_terms + newer_part + boat);

    host.value("toggle_amendment_clause_in_terms", {{"clauseId", older_out}, {"isIncluded", true}});
    // The heading is repeated for each clause, not once per amendment, so "First codicil" now
    // appears twice. The boat comes before the plane because it was added first.
    EXPECT_EQ(regenerated_terms(host, trust), plain_terms + newer_part + boat + plane);
    host.value("toggle_amendment_clause_in_terms", {{"clauseId", older_in}, {"isIncluded", false}});
    EXPECT_EQ(regenerated_terms(host, trust), plain_terms + newer_part + plane);

    // This list holds excluded clauses too: the veto clause, then the boat, then the plane. Entry
    // 1 is the boat, which was just switched off.
    const json listed_clauses = parsed_text(host, "get_amendment_clauses_for_terms", {{"trustId", trust}});
    ASSERT_EQ(listed_clauses.size(), 3u);
    EXPECT_EQ(listed_clauses[0]["amendment_name"], "Second codicil");
    EXPECT_EQ(listed_clauses[1]["is_included_in_terms"], false);

    // Promotion makes one template, however often it is asked for.
    std::string template_id = "amendment_global_" + newer_in;
    std::replace(template_id.begin(), template_id.end(), '-', '_');
    for (int i = 0; i < 2; ++i)
      EXPECT_TRUE(host.value("promote_amendment_clause_to_global", {{"clauseId", newer_in}}).is_null());
    {
      // A separate SQLite connection sees only what the running host has committed. It lives in
      // its own block, so it is gone before the host writes again.
      RawFile side(db_file);
      // SQLite allows plain columns beside COUNT(*), and with one matching row they come from that
      // row. A second template would turn the leading 1 into a 2.
      EXPECT_EQ(query_value(side.conn(),
                            "SELECT COUNT(*) || '|' || name || '|' || default_terms || '|' || category "
                            "FROM templates WHERE id LIKE 'amendment_global_%'"),
                "1|Amendment: Second codicil|The protector may veto sales.|amendment");
      EXPECT_EQ(query_value(side.conn(), "SELECT id FROM templates WHERE category = 'amendment'"), template_id);
    }
    int listed_templates = 0;
    // The catalogue holds other templates as well, so they are skipped and the matches counted.
    // Without the count, a missing template would pass because the loop checked nothing.
    for (const json& entry : host.value("get_templates", json::object())) {
      if (entry["id"] != template_id) continue;
      ++listed_templates;
      EXPECT_EQ(entry["category"], "amendment");
      EXPECT_EQ(entry["type"], "amendment");
      EXPECT_EQ(entry["default_terms"], "The protector may veto sales.");
    }
    EXPECT_EQ(listed_templates, 1);

    // The missing clauseId is turned down by the database itself, and its constraint message
    // reaches the page unchanged.
    EXPECT_EQ(host.request("add_amendment_clause",
                           {{"amendmentId", older}, {"action", "add"}, {"newText", "x"}})["error"],
              "NOT NULL constraint failed: amendment_clauses.clause_id");

    // The older amendment still has the plane clause in the terms at this point, so the
    // regenerated terms below must lose it and keep only the newer part.
    EXPECT_TRUE(host.value("delete_amendment", {{"amendmentId", older}}).is_null());
    EXPECT_EQ(host.request("get_amendment_detail", {{"amendmentId", older}})["error"], "Query returned no rows");
    EXPECT_EQ(host.value("get_amendment_count", {{"trustId", trust}}), 1);
    EXPECT_EQ(regenerated_terms(host, trust), plain_terms + newer_part);
  }

  {
    RawFile side(db_file);
    // The three counts are the deleted amendment's clauses, its signatures, and all clauses left.
    // The final 1 is the newer amendment's clause, which shows that the delete did not reach
    // beyond its own amendment.
    EXPECT_EQ(query_value(side.conn(),
                          "SELECT (SELECT COUNT(*) FROM amendment_clauses WHERE amendment_id = ?1) || '|' || "
                          "(SELECT COUNT(*) FROM amendment_signatures WHERE amendment_id = ?1) || '|' || "
                          "(SELECT COUNT(*) FROM amendment_clauses)",
                          {older}),
              "0|0|1");
  }

  // Everything the page saw is there after a restart.
  HostProcess again(dir.path());
  const json detail = parsed_text(again, "get_amendment_detail", {{"amendmentId", newer}});
  EXPECT_EQ(detail["amendment"]["name"], "Second codicil");
  ASSERT_EQ(detail["clauses"].size(), 1u);
  EXPECT_EQ(detail["clauses"][0]["is_included_in_terms"], true);
  // Nothing is regenerated after the restart. This is the text stored by the last
  // regenerated_terms call, so it must still end with the newer amendment's clause.
  EXPECT_TRUE(ends_with(again.value("get_trust", {{"id", trust}})["terms"].get<std::string>(),
                        "--- Amendment: Second codicil ---\n\nThe protector may veto sales.\n\n"));
}

}  // namespace
}  // namespace brindlemar
