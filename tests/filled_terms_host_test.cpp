// The filled terms as the page previews them (personal details masked), through
// build/brindlemar-host: one custom clause that holds every placeholder, on four trusts that
// together reach each value the placeholders can take (revocable, irrevocable, charitable and
// special-needs; primary and contingent-only beneficiaries; with and without a primary trustee,
// a protector, linked assets, a vesting age).
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "support/host_process.h"
#include "support/test_db.h"

using brindlemar::testing::HostProcess;
using brindlemar::testing::TempDir;
using nlohmann::json;

namespace brindlemar {
namespace {

// Stands where the record behind a placeholder is absent or the name is unknown; a record that
// exists without the field gives an empty string instead. The irrevocable trust has no grantor, so
// GRANTOR_ADDRESS is this line, while Dora Ames, entered without an address, gives "". The joined
// GRANTOR_NAME differs: with no grantors it is empty.
const std::string kBlankField(21, '_');

// Every placeholder name, and what it becomes in each of the four trusts.
struct PlaceholderRow {
  const char* name;
  // The first test picks a column by position, so this order must match both its trusts array and
  // its expected array.
  std::string revocable, irrevocable, charitable, special_needs;
};

// Tom Reed, whose powers read "distribution, no_bond", must yield this standard and kNoBond; Vic
// Hale, a primary trustee without powers, must yield kDiscretion and kBondByLaw.
const std::string kHems = "health, education, maintenance, and support (HEMS)";
const std::string kDiscretion = "sole discretion of the Trustee";
const std::string kNoBond = "No bond shall be required of any Trustee in any jurisdiction.";
const std::string kBondByLaw = "Bond may be required in accordance with applicable state law.";
// Kim Lee's conditions spell SPENDTHRIFT in capitals and still select this text; Dee Ray's "none"
// and Gus Ames's missing conditions select the default.
const std::string kSpendthriftException =
    "Notwithstanding the spendthrift protection, the Trustee may make distributions to satisfy legal obligations.";
const std::string kSpendthriftDefault =
    "No beneficiary shall have the power to anticipate, assign, or encumber their interest.";
const std::string kRevocablePower = "to amend, revoke, or terminate this Trust";
const std::string kIrrevocablePower = "to amend or modify this Trust only as provided in its terms";
const std::string kCharitable =
    "This Trust is a charitable remainder trust. Upon termination, the remainder shall be distributed to qualified "
    "charitable organizations.";
const std::string kSpecialNeeds =
    "This Trust contains special needs provisions for beneficiaries receiving government benefits. Distributions "
    "shall be made in a manner that preserves eligibility for means-tested benefits.";
const std::string kNoAllocation = "No specific asset allocations designated.";

std::string sentence(const std::string& name, int percent) {
  return name + " shall receive " + std::to_string(percent) + "% of any distributions made under this Trust.";
}

// Masked values keep their last four characters behind five asterisks, and values of four
// characters or fewer become four asterisks: "93650" gives "*****3650", "Reno" gives "****".
// Shares are cut to whole numbers before they are added, so 66.9 and 33.2 give 66 + 33 = 99%,
// although they sum to 100.1. With primary beneficiaries present, BENEFICIARY_NAME lists the
// primaries; with contingent ones alone it takes the first, Dee Ray, while REMAINDER_DISTRIBUTION
// still lists both.
const std::vector<PlaceholderRow> kPlaceholders = {
    {"GRANTOR_NAME", "Ann Smith, Bob Lee", "", "", "Dora Ames"},
    {"GRANTOR_VERSION_NAME", "Ann Lee, Bob Lee, Ann Smith", "", "", "Dora Ames"},
    {"GRANTOR_ADDRESS", "*****k St", kBlankField, kBlankField, ""},
    {"GRANTOR_CITY", "*****esno", kBlankField, kBlankField, ""},
    {"GRANTOR_STATE", "****", kBlankField, kBlankField, ""},
    {"GRANTOR_ZIP", "*****3650", kBlankField, kBlankField, ""},
    {"GRANTOR_EMAIL", "*****.com", kBlankField, kBlankField, ""},
    {"TRUSTEE_NAME", "Tom Reed", kBlankField, kBlankField, "Vic Hale"},
    {"TRUSTEE_ADDRESS", "*****m Rd", kBlankField, kBlankField, ""},
    {"TRUSTEE_CITY", "****", kBlankField, kBlankField, ""},
    {"TRUSTEE_STATE", "****", kBlankField, kBlankField, ""},
    {"TRUSTEE_ZIP", "*****9501", kBlankField, kBlankField, ""},
    {"TRUSTEE_EMAIL", "*****.com", kBlankField, kBlankField, ""},
    {"TRUSTEE_PHONE", "*****0100", kBlankField, kBlankField, ""},
    {"DISTRIBUTION_STANDARD", kHems, kBlankField, kBlankField, kDiscretion},
    {"BOND_STATEMENT", kNoBond, kBlankField, kBlankField, kBondByLaw},
    {"SUCCESSOR_TRUSTEE_NAME", "Sue Park", "Sid Moss", kBlankField, kBlankField},
    {"CO_TRUSTEE_NAMES", "Cal Ford, Dan Ford", kBlankField, kBlankField, kBlankField},
    {"BENEFICIARY_LIST", "Max Lee, Kim Lee, Lou Lee", "Dee Ray, Eve Ray", kBlankField, "Gus Ames"},
    {"BENEFICIARY_NAME", "Kim Lee, Lou Lee", "Dee Ray", kBlankField, "Gus Ames"},
    {"BENEFICIARY_RELATIONSHIP", "*****hter", "*****iece", kBlankField, "****"},
    {"BENEFICIARY_ADDRESS", "*****y Ct", "", kBlankField, ""},
    {"BENEFICIARY_CITY", "*****avis", "", kBlankField, ""},
    {"BENEFICIARY_STATE", "****", "", kBlankField, ""},
    {"BENEFICIARY_ZIP", "*****5616", "", kBlankField, ""},
    {"BENEFICIARY_PERCENTAGE", "99%", "25%", kBlankField, "0%"},
    {"PRIMARY_OR_CONTINGENT", "Primary", "Contingent", kBlankField, "Primary"},
    {"BENEFICIARY_DETAILS", sentence("Kim Lee", 66) + " " + sentence("Lou Lee", 33), sentence("Dee Ray", 25),
     kBlankField, sentence("Gus Ames", 0)},
    {"SPENDTHRIFT_EXCEPTIONS", kSpendthriftException, kSpendthriftDefault, kBlankField, kSpendthriftDefault},
    {"VESTING_AGE", "30", "25", "25", "25"},
    {"REMAINDER_DISTRIBUTION", "Max Lee", "Dee Ray, Eve Ray", "the Primary Beneficiary", "the Primary Beneficiary"},
    {"TRUST_PROTECTOR_NAME", "Pat Gill", kBlankField, kBlankField, kBlankField},
    {"TRUST_PROTECTOR_POWERS", "remove and replace trustees", kBlankField, kBlankField, kBlankField},
    {"TRUST_NAME", "Lee Family Trust", "Ray Gift Trust", "Hope Foundation Trust", "Ames Care Trust"},
    {"TRUST_TYPE", "living", "irrevocable", "charitable", "special_needs"},
    {"TRUST_STATE", "CA", "", "NY", "TX"},
    {"GOVERNING_STATE", "CA", "", "NY", "TX"},
    {"EFFECTIVE_DATE", "2024-01-02", "", "2023-05-06", ""},
    {"ESTABLISHED_DATE", "2024-01-02", "", "2023-05-06", ""},
    {"REVOCABILITY_STATEMENT", "revocable", "irrevocable", "irrevocable", "irrevocable"},
    {"REVOCABILITY_LANGUAGE", "expressly retains", "does not retain", "does not retain", "does not retain"},
    {"REVOCABILITY_POWER", kRevocablePower, kIrrevocablePower, kIrrevocablePower, kIrrevocablePower},
    {"SPECIAL_NEEDS_BENEFICIARY", kBlankField, kBlankField, kBlankField, kSpecialNeeds},
    {"CHARITABLE_BENEFICIARY", kBlankField, kBlankField, kCharitable, kBlankField},
    {"TOTAL_ASSET_VALUE", "$1525.50", "$0.00", "$-12.50", "$0.00"},
    {"ASSET_ALLOCATION", "House: Kim Lee\nCar: Lou Lee", kNoAllocation, kNoAllocation, kNoAllocation},
};

// One clause holding every placeholder, each after its name between separator characters that
// no value contains.
std::string all_placeholders_clause() {
  std::string text;
  // The bare name passes through filling unchanged and becomes the key for placeholder_values_in;
  // the braced copy turns into the value.
  for (const PlaceholderRow& row : kPlaceholders) text += std::string("\x1e") + row.name + "\x1f{{" + row.name + "}}";
  return text;
}

// The preview cut back into name -> value.
std::map<std::string, std::string> placeholder_values_in(const std::string& preview) {
  std::map<std::string, std::string> values;
  std::size_t at = preview.find('\x1e');
  while (at != std::string::npos) {
    const std::size_t next = preview.find('\x1e', at + 1);
    // Leaves out both separators: with one at 0 and the next at 12, the item is the 11 characters
    // from position 1. The last item has no successor and runs to the end of the text, so the
    // caller has to cut the clause's trailing newlines first.
    const std::string item = preview.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
    const std::size_t unit = item.find('\x1f');
    values[item.substr(0, unit)] = item.substr(unit + 1);
    at = next;
  }
  return values;
}

// GoogleTest builds a new fixture for each test, so each gets its own data directory and host
// process and no trust carries over. The helpers send their commands through ok() and hand back
// the ids that later calls need.
class FilledTermsHost : public ::testing::Test {
 protected:
  json ok(std::string_view cmd, const json& args) { return host_.value(cmd, args); }

  std::string trust(const std::string& name, const std::string& type, const json& state, const json& date) {
    json args = {{"name", name}, {"trustType", type}};
    // A null argument leaves the key out of the request rather than sending JSON null; the preview
    // must then print an empty string for the state or the date.
    if (!state.is_null()) args["state"] = state;
    if (!date.is_null()) args["effectiveDate"] = date;
    return ok("create_trust", args)["id"];
  }
  std::string entity(const std::string& trust_id, const std::string& kind, const std::string& name,
                     const json& data = json::object()) {
    return ok("create_entity", {{"entityType", kind}, {"trustId", trust_id}, {"name", name}, {"data", data}});
  }

  // The custom clause, plus (when given) an age-based vesting entry that is not in the terms.
  void configure(const std::string& trust_id, const json& vesting_text) {
    json clauses = json::array({{{"clause_id", "custom_all"},
                                 {"category", "special"},
                                 {"is_included", true},
                                 {"custom_text", all_placeholders_clause()},
                                 {"order", 1}}});
    // A null text sends no entry at all, the case where VESTING_AGE must fall back to 25. With an
    // entry, the age is read from its custom text although is_included is false.
    if (!vesting_text.is_null())
      clauses.push_back({{"clause_id", "age_based_vesting"},
                         {"category", "distribution"},
                         {"is_included", false},
                         {"custom_text", vesting_text},
                         {"order", 2}});
    ok("save_trust_clause_configs", {{"trustId", trust_id}, {"clauses", clauses.dump()}});
  }

  // Declared before host_ because members are built in this order and destroyed in reverse: the
  // directory exists before the host starts and outlasts it.
  TempDir dir_;
  HostProcess host_{dir_.path()};
};

TEST_F(FilledTermsHost, PreviewFillsEveryPlaceholderFromTheTrustsRecords) {
  // Revocable: two grantors with renamed snapshots, every kind of trustee, two primaries after a
  // contingent row, a protector, linked and unlinked assets, a vesting age in custom text.
  const std::string a = trust("Lee Family Trust", "living", "CA", "2024-01-02");
  json ann_data = {
      {"address", "1 Oak St"}, {"city", "Fresno"}, {"state", "CA"}, {"zip", "93650"}, {"email", "ann@example.com"}};
  const std::string ann = entity(a, "grantor", "Ann Lee", ann_data);
  // Bob's address differs from Ann's so that a mix-up shows: the single grantor fields must come
  // from Ann, the first grantor, while GRANTOR_NAME joins both names.
  entity(a, "grantor", "Bob Lee", {{"address", "2 Pine St"}, {"city", "Elsewhere"}});
  ann_data["name"] = "Ann Smith";  // the edit form sends every field
  // The update saves the old details before it writes, so two versions now say Ann Lee, yet
  // GRANTOR_VERSION_NAME must list that name once. The snapshot requested next is the one that
  // adds Ann Smith.
  ok("update_entity", {{"entityType", "grantor"}, {"id", ann}, {"trustId", a}, {"data", ann_data}});
  ok("create_grantor_version", {{"grantorId", ann}});
  entity(a, "trustee", "Tom Reed",
         {{"role", "primary"},
          {"address", "9 Elm Rd"},
          {"city", "Reno"},
          {"state", "NV"},
          {"zip", "89501"},
          {"email", "tom@example.com"},
          {"phone", "555-0100"},
          {"powers", "distribution, no_bond"}});
  entity(a, "trustee", "Sue Park", {{"role", "successor"}});
  entity(a, "trustee", "Cal Ford", {{"role", "co_trustee"}});
  entity(a, "trustee", "Dan Ford", {{"role", "co_trustee"}});
  // Entered before the primaries and given an address of its own, so a preview that took the first
  // row instead of the first primary would print Max's details.
  entity(a, "beneficiary", "Max Lee",
         {{"is_primary", false}, {"percentage", 0}, {"relationship", "nephew"}, {"address", "contingent address"}});
  const std::string kim = entity(a, "beneficiary", "Kim Lee",
                                 {{"is_primary", true},
                                  {"percentage", 66.9},
                                  {"relationship", "daughter"},
                                  {"address", "5 Bay Ct"},
                                  {"city", "Davis"},
                                  {"state", "CA"},
                                  {"zip", "95616"},
                                  {"conditions", "Subject to the SPENDTHRIFT clause"}});
  const std::string lou = entity(a, "beneficiary", "Lou Lee", {{"is_primary", true}, {"percentage", 33.2}});
  entity(a, "trust_protector", "Pat Gill", {{"powers", "remove and replace trustees"}});
  // Values are whole cents: 150000 + 2550 = 152550 prints as $1525.50, and Art, entered without a
  // value, adds nothing.
  const std::string house = entity(a, "asset", "House", {{"type", "real_estate"}, {"value", 150000}});
  const std::string car = entity(a, "asset", "Car", {{"type", "vehicle"}, {"value", 2550}});
  entity(a, "asset", "Art", {{"type", "personal_property"}});
  // Links decide the allocation lines: House and Car each get one, and the unlinked Art must not
  // appear.
  ok("set_asset_beneficiaries", {{"assetId", house}, {"beneficiaryIds", {kim}}});
  ok("set_asset_beneficiaries", {{"assetId", car}, {"beneficiaryIds", {lou}}});
  // The first number in the text wins, so the expected age is 30 and not 35.
  configure(a, "Upon reaching the age of 30 (or 35 when the Trustee so decides)");

  // Irrevocable: no grantor, no primary trustee, contingent beneficiaries only.
  const std::string b = trust("Ray Gift Trust", "irrevocable", nullptr, nullptr);
  entity(b, "trustee", "Sid Moss", {{"role", "successor"}});
  entity(b, "beneficiary", "Dee Ray",
         {{"is_primary", false}, {"percentage", 25.5}, {"relationship", "niece"}, {"conditions", "none"}});
  // Without data Eve counts as contingent and joins Dee in the remainder list.
  entity(b, "beneficiary", "Eve Ray");
  configure(b, nullptr);

  // Charitable: no parties; a negative asset value; a vesting entry without digits.
  const std::string c = trust("Hope Foundation Trust", "charitable", "NY", "2023-05-06");
  // Minus 1250 cents must print as $-12.50, with the sign after the dollar. No beneficiary is
  // linked, so the allocation is kNoAllocation.
  entity(c, "asset", "Pledge", {{"type", "other"}, {"value", -1250}});
  configure(c, "at the age the Trustee decides");

  // Special needs: a primary trustee without powers, a primary beneficiary without a share.
  const std::string d = trust("Ames Care Trust", "special_needs", "TX", nullptr);
  entity(d, "grantor", "Dora Ames");
  entity(d, "trustee", "Vic Hale", {{"role", "primary"}});
  entity(d, "beneficiary", "Gus Ames", {{"is_primary", true}, {"relationship", "son"}});
  configure(d, nullptr);

  const std::pair<const char*, std::string> trusts[] = {
      {"revocable", a}, {"irrevocable", b}, {"charitable", c}, {"special_needs", d}};
  for (std::size_t t = 0; t < std::size(trusts); ++t) {
    const json preview = ok("generate_terms_preview_command", {{"trustId", trusts[t].second}});
    ASSERT_TRUE(preview.is_string());
    const std::string text = preview;
    EXPECT_EQ(text.find("{{"), std::string::npos) << trusts[t].first;
    EXPECT_TRUE(text.ends_with("\n\n"));
    // Removes the two newlines that end the clause; otherwise they would stick to the value of the
    // last row, ASSET_ALLOCATION.
    const auto values = placeholder_values_in(text.substr(0, text.size() - 2));
    // A repeated name in the table would make the map smaller than the table and fail here. The
    // test must stop on a mismatch, because values.at() below throws for a missing name.
    ASSERT_EQ(values.size(), kPlaceholders.size()) << trusts[t].first;
    for (const PlaceholderRow& row : kPlaceholders) {
      const std::string* expected[] = {&row.revocable, &row.irrevocable, &row.charitable, &row.special_needs};
      EXPECT_EQ(values.at(row.name), *expected[t]) << trusts[t].first << " " << row.name;
    }
    // The raw terms keep the placeholders.
    const std::string raw = ok("generate_terms_command", {{"trustId", trusts[t].second}});
    EXPECT_EQ(raw, all_placeholders_clause() + "\n\n");
  }
}

TEST_F(FilledTermsHost, UnfilledPlaceholdersAreBlankedAndOtherBracesStay) {
  const std::string id = trust("Blank Trust", "living", nullptr, nullptr);
  struct Case {
    const char* text;
    std::string expected;
  };
  // Double braces count as a placeholder when the name between them consists of word characters,
  // which include combining marks, non-ASCII digits and connector punctuation; an unknown name
  // becomes the blank line. A space, a hyphen or nothing between the braces leaves the text alone.
  // With triple braces the inner pair is filled and one brace on each side stays.
  const Case cases[] = {
      {"{{UNKNOWN}}", kBlankField},
      {"{{lower_case}}", kBlankField},
      {"{{trust_name}}", kBlankField},  // names are case-sensitive
      {"{{A\xCC\x81}}", kBlankField},   // a letter with a combining acute accent
      {"{{A\xE2\x80\xBF"
       "B}}",
       kBlankField},                  // connector punctuation (undertie)
      {"{{\xD9\xA3}}", kBlankField},  // an Arabic-Indic digit
      {"{{A B}}", "{{A B}}"},
      {"{{}}", "{{}}"},
      {"{A}", "{A}"},
      {"{{A-B}}", "{{A-B}}"},
      {"{{{TRUST_NAME}}}", "{Blank Trust}"},
      {"{{TRUST_NAME}} and {{TRUST_NAME}}", "Blank Trust and Blank Trust"},
      {"[{{GRANTOR_NAME}}]", "[]"},  // an empty value leaves no trace
  };
  json clauses = json::array();
  // The entries share one clause_id and one order, so the comparison below also needs them to stay
  // separate clauses in the sequence of this list.
  for (const Case& c : cases)
    clauses.push_back({{"clause_id", "x"}, {"is_included", true}, {"custom_text", c.text}, {"order", 0}});
  ok("save_trust_clause_configs", {{"trustId", id}, {"clauses", clauses.dump()}});

  std::string expected;
  for (const Case& c : cases) expected += c.expected + "\n\n";
  EXPECT_EQ(ok("generate_terms_preview_command", {{"trustId", id}}), expected);
}

// Names as a backup can bring them: holding other names' placeholders and halves of them. Each
// prints as written, so the preview is the clause text plus the values it names, computed at
// once while the host goes on answering.
TEST_F(FilledTermsHost, NamesHoldingPlaceholdersPrintAsWritten) {
  // Holds a complete placeholder and an opening pair left unclosed, which a second pass over the
  // filled text could match with a later closing pair.
  const std::string trust_name = "Trust {{GRANTOR_NAME}} of {{";
  const std::string id = trust(trust_name, "irrevocable", nullptr, nullptr);
  // Ends in an open {{REMAINDER_DISTRIBUTION that the loop closes, so each copy adds four complete
  // placeholders, a stray closing pair and a pair around a single space.
  const std::string piece = "{{BENEFICIARY_LIST}} {{TRUST_NAME}} {{GRANTOR_NAME}} {{ }} }}{{REMAINDER_DISTRIBUTION";
  std::string grantors, beneficiaries;
  std::size_t total = 0;
  // "Party 0 " is 8 bytes and gains 88 per copy, so nine copies take it to 800. Ten names of 800
  // and 65 of 801 bring the total to 60065, from 38 grantors and 37 beneficiaries. A filler that
  // read its own output again would meet {{GRANTOR_NAME}} inside the value of GRANTOR_NAME and
  // keep growing.
  for (int i = 0; total < 60000; ++i) {
    std::string name = "Party " + std::to_string(i) + " ";
    while (name.size() < 750) name += piece + "}} ";
    total += name.size();
    const bool grantor = i % 2 == 0;
    // The beneficiaries are contingent, so one joined string serves as the expected value of both
    // BENEFICIARY_LIST and REMAINDER_DISTRIBUTION.
    entity(id, grantor ? "grantor" : "beneficiary", name, grantor ? json::object() : json{{"is_primary", false}});
    std::string& names = grantor ? grantors : beneficiaries;
    names += (names.empty() ? "" : ", ") + name;
  }
  const json clauses = json::array({{{"clause_id", "custom_names"},
                                     {"is_included", true},
                                     {"order", 1},
                                     {"custom_text",
                                      "G: {{GRANTOR_NAME}}\nB: {{BENEFICIARY_LIST}}\nT: {{TRUST_NAME}}\n"
                                      "R: {{REMAINDER_DISTRIBUTION}} {{NOPE}}"}}});
  ok("save_trust_clause_configs", {{"trustId", id}, {"clauses", clauses.dump()}});

  // The one-second limit covers the preview and the ping after it together.
  const auto started = std::chrono::steady_clock::now();
  const json preview = ok("generate_terms_preview_command", {{"trustId", id}});
  EXPECT_EQ(ok("ping", json::object()), "pong");
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
  EXPECT_EQ(preview, "G: " + grantors + "\nB: " + beneficiaries + "\nT: " + trust_name + "\nR: " + beneficiaries + " " +
                         kBlankField + "\n\n");

  const TempDir out;
  const std::string path = (out.path() / "names.pdf").string();
  EXPECT_EQ(ok("export_terms_pdf", {{"trustId", id}, {"outputPath", path}}), path);
}

}  // namespace
}  // namespace brindlemar
