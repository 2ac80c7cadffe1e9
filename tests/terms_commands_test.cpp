// Storing the terms text and its notarized flag, the template list and the asset-transfer
// wording, called as the page calls them.
#include <gtest/gtest.h>

#include <string>

#include "db/template_texts.h"
#include "encryption/encryption_state.h"
#include "support/trust_fixture.h"

using nlohmann::json;

namespace brindlemar {
namespace {

// Runs the commands that store a trust's terms, list the templates and word an asset transfer,
// then compares their replies with what the database holds. The fixture supplies one trust, and
// the tests change its rows in two ways: through the commands, or through direct SQL where they
// need a state such as a NULL wording or a text in a number column. Expected transfer wordings are
// built from the built-in templates, so these tests follow a change of wording. The last test also
// sets a passphrase, and therefore resets the encryption state before and after itself.
class TermsCommands : public testing::TrustFixture {
 protected:
  // The answer carries the SQLite storage type in front, such as "text:" or "integer:", so callers
  // check the type as well as the value. The column name is joined into the SQL because a name
  // cannot be a bound parameter; the id can, and is.
  std::string column(const std::string& name) {
    return cell("SELECT " + name + " AS v FROM trusts WHERE id = ?1", trust_);
  }
};

TEST_F(TermsCommands, TermsTextAndNotarizedFlagAreStoredAsSent) {
  // The outer spaces, the final line break and the placeholder are there so that trimming or
  // filling on the way to the database would show.
  const std::string terms = "  {{TRUST_NAME}} as written \n";
  // A marker no clock can produce: any new time differs from it, so the test need not wait for the
  // time to move on.
  sql("UPDATE trusts SET updated_at = 'before' WHERE id = ?1", {trust_});
  EXPECT_EQ(app_.ok("update_trust_terms", {{"trustId", trust_}, {"terms", terms}}), nullptr);
  EXPECT_EQ(column("terms"), "text:" + terms);
  EXPECT_NE(column("updated_at"), "text:before");
  app_.ok("update_trust_terms", {{"trustId", trust_}, {"terms", ""}});
  // An empty text is stored as text, not turned into NULL.
  EXPECT_EQ(column("terms"), "text:");

  // Sends true twice to cover a call that changes nothing, then false to cover the way back.
  for (const bool notarized : {true, true, false}) {
    sql("UPDATE trusts SET updated_at = 'before' WHERE id = ?1", {trust_});
    EXPECT_EQ(app_.ok("update_trust_terms_notarized", {{"trustId", trust_}, {"notarized", notarized}}), nullptr);
    EXPECT_EQ(column("terms_notarized"), notarized ? "integer:1" : "integer:0");
    EXPECT_NE(column("updated_at"), "text:before");  // moves even when the flag does not change
  }
  EXPECT_EQ(column("terms"), "text:");  // storing the flag leaves the terms

  // An unknown trust changes nothing and still succeeds.
  EXPECT_EQ(app_.ok("update_trust_terms", {{"trustId", "nope"}, {"terms", "x"}}), nullptr);
  EXPECT_EQ(app_.ok("update_trust_terms_notarized", {{"trustId", "nope"}, {"notarized", true}}), nullptr);
  EXPECT_EQ(count("SELECT COUNT(*) FROM trusts WHERE id = 'nope'"), 0);
  // The number 1 is not taken for a boolean, and the error names the argument.
  EXPECT_NE(app_.error("update_trust_terms_notarized", {{"trustId", trust_}, {"notarized", 1}}).find("notarized"),
            std::string::npos);
}

TEST_F(TermsCommands, RawTermsKeepPlaceholdersThePreviewBlanksThem) {
  // The clause list is written straight into the row. The clause id matches no built-in template,
  // so the text has to come from custom_text.
  sql("UPDATE trust_clause_configs SET clauses = ?1 WHERE trust_id = ?2",
      {R"([{"clause_id":"x","is_included":true,"custom_text":"{{TRUST_NAME}} by {{TRUSTEE_NAME}}"}])", trust_});
  // A blank line follows each clause, the last one included.
  EXPECT_EQ(app_.ok("generate_terms_command", {{"trustId", trust_}}), "{{TRUST_NAME}} by {{TRUSTEE_NAME}}\n\n");
  // The trust's name is known and filled in. This test adds no trustee, so that placeholder turns
  // into a line of underscores.
  EXPECT_EQ(app_.ok("generate_terms_preview_command", {{"trustId", trust_}}),
            "Family by " + std::string(21, '_') + "\n\n");
  for (const char* command : {"generate_terms_command", "generate_terms_preview_command"})
    EXPECT_EQ(app_.error(command, {{"trustId", "nope"}}), "Query returned no rows") << command;
}

TEST_F(TermsCommands, TemplatesAreListedInStoredOrderWithSortedKeys) {
  // The command takes no arguments, so text that does not parse as JSON must not make it fail.
  const Reply seeded = app_.call_raw("get_templates", "not even json");
  ASSERT_TRUE(seeded.ok) << seeded.text;
  const json list = json::parse(seeded.text);
  // Must hold before the loop, which uses one index for both lists.
  ASSERT_EQ(list.size(), builtin_templates().size());
  for (std::size_t i = 0; i < list.size(); ++i) {
    const BuiltinTemplate& builtin = builtin_templates()[i];
    EXPECT_EQ(list[i]["id"], builtin.id);
    EXPECT_EQ(list[i]["name"], builtin.name);
    EXPECT_EQ(list[i]["category"], builtin.category);
    EXPECT_EQ(list[i]["is_premium"], false);
  }
  // Index 10 is the eleventh row, beneficiary_designation.
  EXPECT_EQ(list[10]["default_terms"], "{{BENEFICIARY_DETAILS}}");  // as migrated
  EXPECT_TRUE(seeded.text.starts_with(R"([{"category":"core","default_terms":"THIS TRUST AGREEMENT)")) << seeded.text;

  // Added rows come after the catalogue; a NULL category is null, any non-zero premium flag true.
  sql("INSERT INTO templates (id, name, description, type, default_terms, required_fields, is_premium, category) "
      "VALUES ('promoted', 'Promoted', 'From an amendment', 'amendment', 'Text', '', 2, 'amendment'), "
      "('bare', 'Bare', '', 'clause', '', '', 0, NULL)");
  const Reply added = app_.call("get_templates");
  ASSERT_TRUE(added.ok);
  // Cuts from the first added row to the end of the reply, so the comparison also proves that
  // nothing follows the two rows except the closing bracket.
  const std::string tail = added.text.substr(added.text.find(R"({"category":"amendment")"));
  EXPECT_EQ(tail,
            R"({"category":"amendment","default_terms":"Text","description":"From an amendment","id":"promoted",)"
            R"("is_premium":true,"name":"Promoted","required_fields":"","type":"amendment"},)"
            R"({"category":null,"default_terms":"","description":"","id":"bare","is_premium":false,"name":"Bare",)"
            R"("required_fields":"","type":"clause"}])");

  // Each case damages one column of the last row, and one unreadable row has to fail the whole
  // list. SQLite keeps 'yes' as text even in an INTEGER column, as it does not read as a number.
  const struct {
    const char* change;
    const char* error;
  } broken[] = {
      {"UPDATE templates SET description = NULL WHERE id = 'bare'",
       "Invalid column type Null at index: 2, name: description"},
      {"UPDATE templates SET required_fields = NULL WHERE id = 'bare'",
       "Invalid column type Null at index: 5, name: required_fields"},
      {"UPDATE templates SET is_premium = 'yes' WHERE id = 'bare'",
       "Invalid column type Text at index: 6, name: is_premium"},
  };
  for (const auto& b : broken) {
    // Repairs all three columns first; otherwise the NULL left by one case would still be there in
    // the next.
    sql("UPDATE templates SET description = '', required_fields = '', is_premium = 0 WHERE id = 'bare'");
    sql(b.change);
    EXPECT_EQ(app_.error("get_templates"), b.error) << b.change;
  }
  sql("DELETE FROM templates");
  // An emptied table gives an empty list, with no fallback to the built-in texts.
  EXPECT_EQ(app_.ok("get_templates"), json::array());
}

TEST_F(TermsCommands, TransferWordingFollowsTheAssetTypeAndLeavesTheEffectiveDate) {
  create("grantor", "Ann Lee", json::object());
  create("trustee", "Tom Reed", {{"role", "primary"}});
  // A reply that is not a string becomes an empty text, so the comparison fails with a message
  // instead of an exception.
  const auto wording = [&](const std::string& type) {
    const json reply = app_.ok("generate_transfer_wording", {{"trustId", trust_}, {"assetType", type}});
    return reply.is_string() ? reply.get<std::string>() : std::string();
  };
  // Fills three placeholders in the built-in text and leaves the others as they stand. The id must
  // belong to a built-in template, since the lookup is dereferenced unchecked.
  const auto filled = [](std::string_view id) {
    std::string text(find_builtin_template(id)->default_terms);
    for (const auto& [name, value] : {std::pair{"{{GRANTOR_NAME}}", "Ann Lee"},
                                      std::pair{"{{TRUSTEE_NAME}}", "Tom Reed"}, std::pair{"{{TRUST_NAME}}", "Family"}})
      for (std::size_t at; (at = text.find(name)) != std::string::npos;)
        text.replace(at, std::string_view(name).size(), value);
    return text;
  };
  // "Vehicle" with a capital lands on the general text, so types are matched by exact case. The
  // empty type and unknown ones go there too.
  const struct {
    const char* type;
    const char* template_id;
  } types[] = {
      {"real_estate", "asset_assignment_real_estate"},
      {"bank_account", "asset_assignment_bank_account"},
      {"investment", "asset_assignment_investment"},
      {"vehicle", "asset_assignment_vehicle"},
      {"business_interest", "asset_assignment_business"},
      {"insurance", "asset_assignment_insurance"},
      {"personal_property", "asset_assignment_personal_property"},
      {"Vehicle", "asset_assignment_other"},
      {"other", "asset_assignment_other"},
      {"custom", "asset_assignment_other"},
      {"", "asset_assignment_other"},
  };
  for (const auto& t : types) EXPECT_EQ(wording(t.type), filled(t.template_id)) << t.type;
  const std::string real_estate = wording("real_estate");
  EXPECT_NE(real_estate.find("{{EFFECTIVE_DATE}}"), std::string::npos);
  EXPECT_EQ(real_estate.find("{{TRUST_NAME}}"), std::string::npos);

  // Missing rows fall back to the built-in texts: insurance's own, every other type the general one.
  sql("UPDATE templates SET default_terms = NULL WHERE id = 'asset_assignment_insurance'");
  // Two kinds of absence are covered: a row whose text is NULL, and rows that are gone.
  sql("DELETE FROM templates WHERE id IN ('asset_assignment_bank_account', 'asset_assignment_other')");
  EXPECT_EQ(
      wording("insurance"),
      "Ann Lee hereby assigns and transfers to Tom Reed, Trustee of the Family, all right, title, and interest in "
      "the following insurance policy: [Policy Number] issued by [Insurance Company]. This assignment is "
      "effective as of {{EFFECTIVE_DATE}}.");
  const std::string general =
      "Ann Lee hereby transfers and assigns to Tom Reed, Trustee of the Family, all right, title, and interest in the "
      "following asset: [Asset Description]. This transfer is effective as of {{EFFECTIVE_DATE}}.";
  EXPECT_EQ(wording("bank_account"), general);
  EXPECT_EQ(wording("other"), general);

  // No primary trustee keeps its placeholder; a broken beneficiary row fails the wording.
  sql("DELETE FROM trustees");
  EXPECT_NE(wording("vehicle").find("{{TRUSTEE_NAME}}"), std::string::npos);
  // The same request succeeded one step earlier, so beneficiaries are read for a transfer wording
  // too.
  sql("INSERT INTO beneficiaries (id, trust_id, name, percentage) VALUES ('b', ?1, 'B', 'half')", {trust_});
  EXPECT_EQ(app_.error("generate_transfer_wording", {{"trustId", trust_}, {"assetType", "vehicle"}}),
            "Invalid column type Text at index: 1, name: percentage");
}

// The wording is never revealed: personal details go in masked, names as written.
TEST_F(TermsCommands, TransferWordingMasksPersonalDetailsAndPrintsNamesAsWritten) {
  // The encryption state is not part of the fixture, so it is cleared here and again at the end to
  // keep the passphrase out of other tests.
  reset_encryption_state();
  app_.ok("set_passphrase", {{"passphrase", "Correct horse 42!"}});
  ASSERT_EQ(app_.ok("unlock_app", {{"passphrase", "Correct horse 42!"}})["success"], true);
  // A name that looks like a placeholder: it must be printed as it is, not filled in a second
  // pass.
  create("grantor", "Ann {{TRUST_NAME}}", {{"address", "1 Oak St"}});
  create("trustee", "Tom Reed", {{"role", "primary"}, {"phone", "555-0100"}});
  // Shows that the address is stored encrypted, so the masked text below must come from the
  // decrypted value.
  ASSERT_EQ(cell("SELECT address AS v FROM grantors WHERE trust_id = ?1", trust_).find("1 Oak St"), std::string::npos);
  sql("UPDATE templates SET default_terms = ?1 WHERE id = 'asset_assignment_vehicle'",
      {"{{GRANTOR_NAME}} of {{GRANTOR_ADDRESS}} ({{TRUSTEE_PHONE}}) to {{TRUSTEE_NAME}} on {{EFFECTIVE_DATE}} "
       "{{NOPE}}"});
  app_.ok("set_export_reveal", {{"reveal", true}});  // the switch is for the exports only
  // The mask is five asterisks and the last four characters: "1 Oak St" leaves "k St" and
  // "555-0100" leaves "0100". An unknown placeholder stays.
  EXPECT_EQ(app_.ok("generate_transfer_wording", {{"trustId", trust_}, {"assetType", "vehicle"}}),
            "Ann {{TRUST_NAME}} of *****k St (*****0100) to Tom Reed on {{EFFECTIVE_DATE}} {{NOPE}}");
  app_.ok("set_export_reveal", {{"reveal", false}});
  reset_encryption_state();
}

}  // namespace
}  // namespace brindlemar
