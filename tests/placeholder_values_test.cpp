// The placeholder values of one trust computed straight from rows put into the database, for the
// cases the page cannot produce: stored values of the wrong kind, extreme shares, snapshots
// without a name, encrypted personal values.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "encryption/encryption_state.h"
#include "encryption/field_encryption.h"
#include "services/terms_service/beneficiary_values.h"
#include "services/terms_service/filled_terms.h"
#include "services/terms_service/placeholder_values.h"
#include "services/terms_service/text_patterns.h"
#include "support/trust_fixture.h"

using nlohmann::json;

namespace brindlemar {
namespace {

// Tests how a trust's placeholders get their values and how these are put into a text. The text
// functions and PlaceholderFiller are tried alone first; then build_placeholder_values runs over
// rows, mostly written by raw SQL so that they can hold what the commands would not store. Its
// result maps names to texts, and a missing name differs from an empty one: the filler blanks or
// keeps the first and prints nothing for the second. The last tests follow the values into the
// filled terms and the preview, with personal values revealed, masked or undecryptable.
const std::string kPlaceholderBlankText(21, '_');

// Converting a double whose whole part does not fit the integer type is undefined in C++, so
// whole_percent has to settle NaN and the far values itself. 2147483647.9 and -2147483648.9 sit on
// the edge: cut toward zero, they are exactly the largest and smallest 32-bit numbers.
TEST(WholePercent, TruncatesTowardZeroAndSaturates) {
  constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
  constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
  const struct {
    double percentage;
    std::int32_t expected;
  } cases[] = {
      {33.9, 33},
      {-0.5, 0},
      {100, 100},
      {-7.9, -7},
      {std::nan(""), 0},
      {1e300, kMax},
      {-1e300, kMin},
      {2147483647.9, kMax},
      {-2147483648.9, kMin},
      {std::numeric_limits<double>::infinity(), kMax},
      {-std::numeric_limits<double>::infinity(), kMin},
  };
  for (const auto& c : cases) EXPECT_EQ(whole_percent(c.percentage), c.expected) << c.percentage;
}

TEST(TextPatterns, DecimalNumbersAreUnicodeDigitsKeptAsWritten) {
  // The result is the first run of digits as text, not a parsed number, which is why the zeros of
  // "007" and the digits of other scripts survive.
  EXPECT_EQ(first_decimal_number("age 30, then 35"), "30");
  EXPECT_EQ(first_decimal_number("age 007"), "007");
  EXPECT_EQ(first_decimal_number("age \xD9\xA3\xD9\xA5 years"), "\xD9\xA3\xD9\xA5");  // Arabic-Indic 35
  EXPECT_EQ(first_decimal_number("no digits, not even \xC2\xB2"), std::nullopt);      // superscript two is no Nd
}

TEST(TextPatterns, InvalidUtf8NeverMatchesAndNeverFails) {
  // A stray byte, a lead byte alone between braces, and a three-byte character cut short at the
  // end surround the one real placeholder. All of these bytes must come out unchanged.
  const std::string text = "\xFF{{\xC3}}\xFE {{NAME}} \xE2\x82";
  // With no values given, any name the filler recognises becomes the blank.
  const PlaceholderFiller blanking(PlaceholderValues{}, UnfilledPlaceholders::Blank);
  EXPECT_EQ(blanking.fill(text), "\xFF{{\xC3}}\xFE " + kPlaceholderBlankText + " \xE2\x82");
  // The literal is split because a hex escape takes in all hex digits that follow: "\xFE12" would
  // be read as one escape. The B of "BER" below needs the same split.
  EXPECT_EQ(first_decimal_number("\xFF\xFE"
                                 "12"),
            "12");
  EXPECT_EQ(unicode_lower("\xC3\x9C"
                          "BER SPENDTHRIFT"),
            "\xC3\xBC"
            "ber spendthrift");
}

// Values that hold placeholders, or halves of them, as party names from a backup can.
TEST(PlaceholderFilling, OnePassOverTheTextsOwnPlaceholders) {
  // OPEN, CLOSE and TRUSTEE_NAME hold halves of a placeholder, so that filling can put a whole one
  // together in the output. In "{{OPEN}}TRUST_NAME{{CLOSE}}" the two values leave
  // "{{TRUST_NAME}}", which stays because filled output is not scanned again.
  const PlaceholderValues values = {
      {"TRUST_NAME", "Lee Trust"},
      {"GRANTOR_NAME", "{{TRUST_NAME}}"},
      {"BENEFICIARY_LIST", "{{BENEFICIARY_LIST}}, {{GRANTOR_NAME}} and {{NOPE}}"},
      {"OPEN", "{{"},
      {"CLOSE", "}}"},
      {"TRUSTEE_NAME", "TRUST_NAME}}"},
      {"EMPTY", ""},
  };
  // The two results differ only where a name has no value. "{{trust_name}}" is such a case, as
  // names are matched with their case, while spaces, a hyphen, an empty name or single braces make
  // no placeholder and stay in both modes. In "{{{TRUST_NAME}}}" the inner pairs match and one
  // brace is left on either side.
  const struct {
    std::string text, blanked, kept;
  } cases[] = {
      {"{{TRUST_NAME}}", "Lee Trust", "Lee Trust"},
      {"{{GRANTOR_NAME}}", "{{TRUST_NAME}}", "{{TRUST_NAME}}"},
      {"{{BENEFICIARY_LIST}}", "{{BENEFICIARY_LIST}}, {{GRANTOR_NAME}} and {{NOPE}}",
       "{{BENEFICIARY_LIST}}, {{GRANTOR_NAME}} and {{NOPE}}"},
      {"{{OPEN}}TRUST_NAME{{CLOSE}}", "{{TRUST_NAME}}", "{{TRUST_NAME}}"},
      {"{{OPEN}}{{TRUSTEE_NAME}}", "{{TRUST_NAME}}", "{{TRUST_NAME}}"},
      {"{{{{EMPTY}}TRUST_NAME}}", "{{TRUST_NAME}}", "{{TRUST_NAME}}"},  // a placeholder the filling makes stays
      {"{{NOPE}} {{trust_name}}", kPlaceholderBlankText + " " + kPlaceholderBlankText, "{{NOPE}} {{trust_name}}"},
      {"{{{TRUST_NAME}}}", "{Lee Trust}", "{Lee Trust}"},
      {"{{TRUST_NAME}}{{TRUST_NAME}}", "Lee TrustLee Trust", "Lee TrustLee Trust"},
      {"{{ TRUST_NAME }} {{}} {TRUST_NAME} {{TRUST-NAME}}", "{{ TRUST_NAME }} {{}} {TRUST_NAME} {{TRUST-NAME}}",
       "{{ TRUST_NAME }} {{}} {TRUST_NAME} {{TRUST-NAME}}"},
  };
  const PlaceholderFiller blanking(values, UnfilledPlaceholders::Blank);
  const PlaceholderFiller keeping(values, UnfilledPlaceholders::Keep);
  for (const auto& c : cases) {
    EXPECT_EQ(blanking.fill(c.text), c.blanked) << c.text;
    EXPECT_EQ(keeping.fill(c.text), c.kept) << c.text;
  }
  // A skipped name counts as one without a value.
  EXPECT_EQ(PlaceholderFiller(values, UnfilledPlaceholders::Keep, "TRUST_NAME").fill("{{TRUST_NAME}}"),
            "{{TRUST_NAME}}");
  EXPECT_EQ(PlaceholderFiller(values, UnfilledPlaceholders::Blank, "TRUST_NAME").fill("{{TRUST_NAME}}"),
            kPlaceholderBlankText);

  // Values that name each other many times over: the result is the text plus each value once
  // per placeholder, however the values refer to each other.
  PlaceholderValues nested;
  std::string text;
  std::size_t expected_size = 0;
  // Each value holds V0 to V39 once: 10 names of 6 characters and 30 of 7 make 270, so 40 values
  // give 10800. Filling the values again would turn 40 placeholders into 1600 and multiply with
  // each further round.
  for (int i = 0; i < 40; ++i) {
    std::string value;
    for (int k = 0; k < 40; ++k) value += "{{V" + std::to_string(k) + "}}";
    text += "{{V" + std::to_string(i) + "}}";
    // The size has to be added before value is moved into the map below.
    expected_size += value.size();
    nested.emplace("V" + std::to_string(i), std::move(value));
  }
  EXPECT_EQ(PlaceholderFiller(nested, UnfilledPlaceholders::Blank).fill(text).size(), expected_size);
}

// Puts rows into the fixture's trust and computes its placeholder values. The encryption state is
// reset before and after each test because it lives outside the app object, and a key loaded by
// one test would otherwise still be there in the next.
class PlaceholderValuesTest : public testing::TrustFixture {
 protected:
  void SetUp() override {
    reset_encryption_state();
    TrustFixture::SetUp();
  }
  void TearDown() override { reset_encryption_state(); }

  // Without a trust argument the fixture's own trust is used. The database lock lasts until the
  // return, and a failure comes back as its error text for the caller to compare.
  std::expected<PlaceholderValues, std::string> values(bool reveal = false, std::optional<std::string> trust = {}) {
    auto guard = app_.db().lock();
    return build_placeholder_values(guard->conn(), trust.value_or(trust_), reveal);
  }
  PlaceholderValues ok_values(bool reveal = false) {
    auto result = values(reveal);
    // The message after << is evaluated only when the check fails, so error() is not read from a
    // successful result.
    EXPECT_TRUE(result) << result.error();
    // After a failure the test goes on with an empty map, where each lookup gives nullopt.
    return result ? *result : PlaceholderValues{};
  }
  // A beneficiary row with the given SQL literals for percentage and is_primary.
  void beneficiary(const std::string& name, const std::string& percentage, const std::string& is_primary,
                   const std::string& conditions = "NULL") {
    // Percentage, is_primary and conditions are joined in as SQL literals, so a case can choose
    // the stored type: NULL, a number or a quoted text. The relationship repeats the name, which
    // later tells which row a value was taken from. Random ids let several rows share a name.
    sql("INSERT INTO beneficiaries (id, trust_id, name, percentage, is_primary, conditions, relationship) VALUES "
        "(lower(hex(randomblob(8))), ?1, ?2, " +
            percentage + ", " + is_primary + ", " + conditions + ", 'rel of ' || ?2)",
        {trust_, name});
  }
  // Stored as the clause editor stores it, which rebuilds the trust's terms from it.
  void clause_config(const std::string& clauses) {
    app_.ok("save_trust_clause_configs", {{"trustId", trust_}, {"clauses", clauses}});
  }
  // Stored as it stands, as older data may hold a text the save now refuses.
  void stored_clause_text(const std::string& clauses) {
    // This only updates, so the trust must already have a configuration row; without one nothing
    // is stored.
    sql("UPDATE trust_clause_configs SET clauses = ?1 WHERE trust_id = ?2", {clauses, trust_});
  }
  // Keeps a name without a value (nullopt) apart from one whose value is an empty text.
  static std::optional<std::string> get(const PlaceholderValues& map, const std::string& name) {
    const auto it = map.find(name);
    if (it == map.end()) return std::nullopt;
    return it->second;
  }
};

// A row with is_primary 1 is primary; NULL, 0 and 2 are contingent. If there are primaries, their
// names, percentages and detail sentences are joined and the first one gives the relationship;
// otherwise the first contingent row alone gives all of these. The list takes in both kinds, and
// the remainder goes to the contingent names or, without any, to "the Primary Beneficiary".
TEST_F(PlaceholderValuesTest, PrimaryRowsDecideTheBeneficiaryValues) {
  // Apart from the name, the fields are SQL literals: "NULL" stands bare, while a text brings its
  // own quotes.
  struct Row {
    std::string name, percentage, is_primary, conditions = "NULL";
  };
  // An optional left empty means the name must be missing from the map. spendthrift_marked says
  // "yes" when the text is to begin with "Notwithstanding" and "no" when it is to begin otherwise.
  struct Case {
    const char* what;
    std::vector<Row> rows;
    std::optional<std::string> name, percentage, kind, details, relationship, spendthrift_marked;
    std::string list, remainder;
  };
  // Percentages are cut before they are added: three times 33.9 gives 33 + 33 + 33 = 99, where
  // cutting the sum would give 101. Two shares of 2000000000 make 4000000000, and less 2^32 that
  // is -294967296. Dee's conditions mention spendthrift, yet the case expects "no", since Fay is
  // primary and her row decides.
  const Case cases[] = {
      {"three primaries of 33.9 add whole percents",
       {{"Ann", "33.9", "1"}, {"Bob", "33.9", "1"}, {"Cy", "33.9", "1"}},
       "Ann, Bob, Cy",
       "99%",
       "Primary",
       "Ann shall receive 33% of any distributions made under this Trust. Bob shall receive 33% of any distributions "
       "made under this Trust. Cy shall receive 33% of any distributions made under this Trust.",
       "rel of Ann",
       "no",
       "Ann, Bob, Cy",
       "the Primary Beneficiary"},
      {"is_primary NULL and 2 are contingent; the first primary gives the details even when read last",
       {{"Dee", "10", "NULL", "'SPENDTHRIFT'"}, {"Eve", "20", "2"}, {"Fay", "NULL", "1", "'plain'"}},
       "Fay",
       "0%",
       "Primary",
       "Fay shall receive 0% of any distributions made under this Trust.",
       "rel of Fay",
       "no",
       "Dee, Eve, Fay",
       "Dee, Eve"},
      {"contingent only: the first row, its conditions lower-cased",
       {{"Gil", "25.5", "0",
         "'\xC3\x9C"
         "ber SpendThrift'"},
        {"Hal", "5", "NULL"}},
       "Gil",
       "25%",
       "Contingent",
       "Gil shall receive 25% of any distributions made under this Trust.",
       "rel of Gil",
       "yes",
       "Gil, Hal",
       "Gil, Hal"},
      {"the primary total wraps as a 32-bit number",
       {{"Ida", "2000000000", "1"}, {"Jo", "2000000000", "1"}},
       "Ida, Jo",
       "-294967296%",
       "Primary",
       "Ida shall receive 2000000000% of any distributions made under this Trust. Jo shall receive 2000000000% of any "
       "distributions made under this Trust.",
       "rel of Ida",
       "no",
       "Ida, Jo",
       "the Primary Beneficiary"},
      {"empty names add no separator",
       {{"", "1", "0"}, {"Kit", "1", "0"}},
       "",
       "1%",
       "Contingent",
       " shall receive 1% of any distributions made under this Trust.",
       "rel of ",
       "no",
       "Kit",
       "Kit"},
      {"no beneficiary",
       {},
       std::nullopt,
       std::nullopt,
       std::nullopt,
       std::nullopt,
       std::nullopt,
       std::nullopt,
       kPlaceholderBlankText,
       "the Primary Beneficiary"},
  };
  for (const Case& c : cases) {
    // Each case starts without beneficiaries, as rows left from the one before would enter the
    // list and the totals.
    sql("DELETE FROM beneficiaries WHERE trust_id = ?1", {trust_});
    for (const Row& r : c.rows) beneficiary(r.name, r.percentage, r.is_primary, r.conditions);
    // Revealed, so the relationship names the row that gave the details.
    const PlaceholderValues v = ok_values(/*reveal=*/true);
    EXPECT_EQ(get(v, "BENEFICIARY_LIST"), c.list) << c.what;
    EXPECT_EQ(get(v, "REMAINDER_DISTRIBUTION"), c.remainder) << c.what;
    EXPECT_EQ(get(v, "BENEFICIARY_NAME"), c.name) << c.what;
    EXPECT_EQ(get(v, "BENEFICIARY_PERCENTAGE"), c.percentage) << c.what;
    EXPECT_EQ(get(v, "PRIMARY_OR_CONTINGENT"), c.kind) << c.what;
    EXPECT_EQ(get(v, "BENEFICIARY_DETAILS"), c.details) << c.what;
    EXPECT_EQ(get(v, "BENEFICIARY_RELATIONSHIP"), c.relationship) << c.what;
    // Without a beneficiary the name is missing; with one there is a text in either case, and only
    // its opening differs.
    const auto spendthrift = get(v, "SPENDTHRIFT_EXCEPTIONS");
    if (!c.spendthrift_marked) EXPECT_EQ(spendthrift, std::nullopt) << c.what;
    else EXPECT_EQ(spendthrift->starts_with("Notwithstanding"), *c.spendthrift_marked == "yes") << c.what;
    // The helper never sets these columns, so they hold NULL. A NULL in an existing row gives an
    // empty text, and the names are missing only when there is no row at all.
    for (const char* key : {"BENEFICIARY_ADDRESS", "BENEFICIARY_CITY", "BENEFICIARY_STATE", "BENEFICIARY_ZIP"})
      EXPECT_EQ(get(v, key), c.rows.empty() ? std::nullopt : std::optional<std::string>("")) << c.what << key;
  }
}

TEST_F(PlaceholderValuesTest, VestingAgeComesFromTheFirstVestingEntry) {
  const struct {
    const char* clauses;
    const char* expected;
  } cases[] = {
      {R"([{"clause_id":"age_based_vesting","custom_text":"at age 30, or 35"}])", "30"},
      {R"([{"clause_id":"age_based_vesting","custom_text":null}])", "25"},
      {R"([{"clause_id":"age_based_vesting","custom_text":"at majority"}])", "25"},
      {R"([{"clause_id":"age_based_vesting","custom_text":"later"},{"clause_id":"age_based_vesting","custom_text":"40"}])",
       "25"},
      {R"([{"clause_id":"age_based_vesting","is_included":false,"custom_text":"21"}])", "21"},
      {R"([{"clause_id":"Age_Based_Vesting","custom_text":"50"},7,{"clause_id":"age_based_vesting","custom_text":"x 018"}])",
       "018"},
      {R"([{"clause_id":"age_based_vesting","custom_text":"\u0663\u0665"}])", "\xD9\xA3\xD9\xA5"},
      {R"({"clause_id":"age_based_vesting","custom_text":"30"})", "25"},
      {"not json", "25"},
  };
  for (const auto& c : cases) {
    stored_clause_text(c.clauses);
    EXPECT_EQ(get(ok_values(), "VESTING_AGE"), c.expected) << c.clauses;
  }
  // A trust without a configuration row gets the same default as one whose text cannot be used.
  sql("DELETE FROM trust_clause_configs WHERE trust_id = ?1", {trust_});
  EXPECT_EQ(get(ok_values(), "VESTING_AGE"), "25");
}

TEST_F(PlaceholderValuesTest, UnreadableRequiredRowsFailTheWholeComputation) {
  // Creating the grantor also makes the grantor_versions row that the third case breaks.
  const std::string grantor = create("grantor", "Ann", json::object());
  // SQLite turns text into a number only if it reads as one, so 'half' stays text in the
  // percentage column. 1099511627776 is 2^40, a valid SQLite integer but too large for 32 bits.
  const struct {
    const char* what;
    std::string setup;
    std::string error;
  } cases[] = {
      {"a percentage stored as text", "UPDATE beneficiaries SET percentage = 'half'",
       "Invalid column type Text at index: 1, name: percentage"},
      {"is_primary beyond 32 bits", "UPDATE beneficiaries SET is_primary = 1099511627776",
       "Integer 1099511627776 out of range at index 3"},
      {"a grantor snapshot without a name", "UPDATE grantor_versions SET name = NULL",
       "Invalid column type Null at index: 0, name: name"},
  };
  for (const auto& c : cases) {
    // Beneficiary and snapshot are put right before each setup, so the error can come only from
    // the value this case breaks.
    sql("DELETE FROM beneficiaries");
    beneficiary("Bo", "50", "1");
    sql("UPDATE grantor_versions SET name = 'Ann'");
    sql(c.setup);
    auto result = values();
    // Has to stop the test on a success, because error() may be read only from a failed result.
    ASSERT_FALSE(result) << c.what;
    EXPECT_EQ(result.error(), c.error) << c.what;
    // The preview reports the same failure.
    EXPECT_EQ(app_.error("generate_terms_preview_command", {{"trustId", trust_}}), c.error) << c.what;
  }
  (void)grantor;
}

TEST_F(PlaceholderValuesTest, OptionalLookupsFallBackWithoutFailing) {
  // First protector without a name (stored directly: the page always sends one), a second with powers.
  sql("INSERT INTO trust_protectors (id, trust_id, name, powers) VALUES ('p1', ?1, NULL, ''), ('p2', ?1, 'Zed', "
      "'veto')",
      {trust_});
  // The co-trustee with an empty name is left out of the names, so "Cora" stands without a
  // separator before it.
  create("trustee", "", {{"role", "co_trustee"}});
  create("trustee", "Cora", {{"role", "co_trustee"}});
  // Both names are looked for in the powers text with their case: "Distribution" with a capital
  // does not count, which leaves the sole discretion wording, while bond_waived is found in the
  // middle of the text.
  create("trustee", "Powers Cap", {{"role", "primary"}, {"powers", "Distribution by bond_waived"}});
  const PlaceholderValues v = ok_values();
  // The name comes from the first protector alone and is missing although the second is called
  // Zed; for the powers the first one's empty text is passed over and the second's taken.
  EXPECT_EQ(get(v, "TRUST_PROTECTOR_NAME"), std::nullopt);
  EXPECT_EQ(get(v, "TRUST_PROTECTOR_POWERS"), "veto");
  EXPECT_EQ(get(v, "CO_TRUSTEE_NAMES"), "Cora");
  EXPECT_EQ(get(v, "DISTRIBUTION_STANDARD"), "sole discretion of the Trustee");
  EXPECT_EQ(get(v, "BOND_STATEMENT"), "No bond shall be required of any Trustee in any jurisdiction.");

  // An id without a trust row still answers.
  auto none = values(false, "no-such-trust");
  ASSERT_TRUE(none) << none.error();
  // Three outcomes for a trust that does not exist: some names are missing, the grantor's names
  // are empty texts, and the others have a fixed default such as "$0.00" or the blank.
  EXPECT_EQ(get(*none, "TRUST_NAME"), std::nullopt);
  EXPECT_EQ(get(*none, "REVOCABILITY_STATEMENT"), std::nullopt);
  EXPECT_EQ(get(*none, "GRANTOR_NAME"), "");
  EXPECT_EQ(get(*none, "GRANTOR_VERSION_NAME"), "");
  EXPECT_EQ(get(*none, "GRANTOR_ADDRESS"), std::nullopt);
  EXPECT_EQ(get(*none, "TOTAL_ASSET_VALUE"), "$0.00");
  EXPECT_EQ(get(*none, "ASSET_ALLOCATION"), "No specific asset allocations designated.");
  EXPECT_EQ(get(*none, "CO_TRUSTEE_NAMES"), kPlaceholderBlankText);
  EXPECT_EQ(get(*none, "VESTING_AGE"), "25");
}

TEST_F(PlaceholderValuesTest, PersonalValuesAreDecryptedWhenRevealedAndMaskedOtherwise) {
  // The key must be loaded before the rows are created, so that the commands store the personal
  // values encrypted.
  app_.ok("set_passphrase", {{"passphrase", "Correct horse 42!"}});
  ASSERT_EQ(app_.ok("unlock_app", {{"passphrase", "Correct horse 42!"}})["success"], true);
  create("grantor", "Ann", {{"address", "1 Oak St"}, {"email", "ann@example.com"}});
  create("trustee", "Tom", {{"role", "primary"}, {"phone", "555-0100"}, {"powers", "distribution"}});
  create("beneficiary", "Kim", {{"is_primary", true}, {"relationship", "daughter"}, {"zip", "95616"}});
  const std::string stored_address = cell("SELECT address AS v FROM grantors WHERE trust_id = ?1", trust_).substr(5);
  // Were the address stored in plain text, the comparisons below would pass without any
  // decryption.
  ASSERT_TRUE(looks_encrypted(stored_address)) << stored_address;

  const PlaceholderValues hidden = ok_values(false);
  const PlaceholderValues shown = ok_values(true);
  const struct {
    const char* name;
    const char* plain;
  } personal[] = {{"GRANTOR_ADDRESS", "1 Oak St"},
                  {"GRANTOR_EMAIL", "ann@example.com"},
                  {"TRUSTEE_PHONE", "555-0100"},
                  {"BENEFICIARY_ZIP", "95616"}};
  for (const auto& p : personal) EXPECT_EQ(get(shown, p.name), p.plain) << p.name;
  // Hidden, each shows as a tax identifier is masked, the clear relationship included.
  const std::pair<const char*, const char*> masked[] = {
      {"GRANTOR_ADDRESS", "*****k St"},
      {"GRANTOR_EMAIL", "*****.com"},
      {"TRUSTEE_PHONE", "*****0100"},
      {"BENEFICIARY_ZIP", "*****5616"},
      {"BENEFICIARY_RELATIONSHIP", "*****hter"},
      {"GRANTOR_CITY", ""},
  };
  // A mask is five asterisks and the last four characters: "1 Oak St" gives "*****k St" and
  // "95616" gives "*****5616". An empty value stays empty and gets no asterisks.
  for (const auto& [name, mask] : masked) EXPECT_EQ(get(hidden, name), mask) << name;
  // Names and wording drawn from the powers are not personal values, so hiding leaves them as they
  // are. The lower-case "distribution" selects the HEMS text.
  EXPECT_EQ(get(hidden, "DISTRIBUTION_STANDARD"), "health, education, maintenance, and support (HEMS)");
  EXPECT_EQ(get(hidden, "GRANTOR_NAME"), "Ann");

  // The filled terms follow the flag. A value that does not decrypt (here: no key loaded) is four
  // asterisks either way; a document never prints its stored text.
  clause_config(R"([{"clause_id":"x","is_included":true,"custom_text":"{{GRANTOR_ADDRESS}}"}])");
  {
    // The inner block gives the lock back before the calls below, as ok_values takes it again.
    auto guard = app_.db().lock();
    EXPECT_EQ(generate_filled_terms(guard->conn(), trust_, true), "1 Oak St\n\n");
    EXPECT_EQ(generate_filled_terms(guard->conn(), trust_, false), "*****k St\n\n");
  }
  // The preview command is given no flag and shows the masked form.
  EXPECT_EQ(app_.ok("generate_terms_preview_command", {{"trustId", trust_}}), "*****k St\n\n");
  // The rows stay encrypted while the key is dropped, so even the revealing call has nothing to
  // decrypt with.
  reset_encryption_state();
  EXPECT_EQ(get(ok_values(true), "GRANTOR_ADDRESS"), "****");
  EXPECT_EQ(get(ok_values(false), "GRANTOR_ADDRESS"), "****");
}

TEST_F(PlaceholderValuesTest, FilledTermsFillAmendmentPartsAndReportTheAssemblyFirst) {
  clause_config(R"([{"clause_id":"x","is_included":true,"custom_text":"{{TRUST_NAME}} {{TRUST_TYPE}}","order":1}])");
  // The amendment's name holds a placeholder too, to show that headings are filled like clause
  // texts.
  sql("INSERT INTO amendments (id, trust_id, name, created_at) VALUES ('a1', ?1, 'First {{TRUST_NAME}}', 't')",
      {trust_});
  sql("INSERT INTO amendment_clauses (id, amendment_id, clause_id, action, new_text, created_at, is_included_in_terms) "
      "VALUES ('c1', 'a1', 'x', 'add', 'New {{NOPE}} text', 't', 1)");
  // The amendment went in by raw SQL, so the terms stored with the clause configuration do not
  // contain it until they are rebuilt.
  app_.ok("rebuild_trust_terms", {{"trustId", trust_}});
  {
    auto guard = app_.db().lock();
    // The clause becomes "Family living" from the trust's name and type, the heading becomes
    // "First Family", and the unknown {{NOPE}} becomes the blank.
    EXPECT_EQ(generate_filled_terms(guard->conn(), trust_, false),
              "Family living\n\n\n--- Amendment: First Family ---\n\nNew " + kPlaceholderBlankText + " text\n\n");
  }
  // An unreadable beneficiary fails the preview; a trust with neither stored terms nor a
  // configuration reports the assembly's failure first.
  beneficiary("Bo", "'text'", "1");
  EXPECT_EQ(app_.error("generate_terms_preview_command", {{"trustId", trust_}}),
            "Invalid column type Text at index: 1, name: percentage");
  sql("DELETE FROM trust_clause_configs WHERE trust_id = ?1", {trust_});
  sql("UPDATE trusts SET terms = NULL WHERE id = ?1", {trust_});
  // Bo's percentage is still text, so the different error shows that the terms are assembled
  // before the values are computed.
  EXPECT_EQ(app_.error("generate_terms_preview_command", {{"trustId", trust_}}), "Query returned no rows");
}

}  // namespace
}  // namespace brindlemar
