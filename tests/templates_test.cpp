// The built-in clause-template catalogue as a new file stores it. The digests are SHA-256 of
// each row's wording, taken once from the reviewed texts; any change to a byte shows here.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "db/database.h"
#include "support/sqlite_file.h"
#include "support/test_db.h"

namespace brindlemar::testing {
namespace {

// Checks what opening a database leaves in the templates table. Two tests lock the database of a
// fresh application and read the rows back: one compares them by position with the expected list,
// hashing each wording instead of spelling it out, and one takes the per-state texts of the
// governing-law row apart. The other three shape a database file with plain SQL, let open_database
// work on it, then open the file again and count rows to learn whether the catalogue was seeded.
// In those tests the raw handle goes out of scope before open_database runs.
struct ExpectedTemplate {
  std::string id, name, category, trust_type, required_fields, description, terms_sha256;
};

// In seeding order; `beneficiary_designation` with the required fields a migration sets.
const std::vector<ExpectedTemplate> kCatalogue = {
    {"trust_declaration", "Trust Declaration", "core", "all", "trust_name,grantor_name,effective_date",
     "Names the trust and identifies it as revocable or irrevocable",
     "a4f3006a6f021e0e4c06b5335e686ef77ac6033f9a914ff71d6bf58154921af4"},
    {"grantor_identification", "Grantor Identification", "core", "all",
     "grantor_name,grantor_address,grantor_city,grantor_state,grantor_zip", "Identifies the grantor with full details",
     "dc3f829e9a758352aff604f06e9c142f58b78120f21a3010fd4a0725bdc8e56f"},
    {"trust_effective_date", "Effective Date", "core", "all", "effective_date,established_date",
     "Specifies when the trust becomes effective", "8d54bb5ddc51bf278355d3a016dc7a0d3906ef655fe0a8647d4006074a470f1a"},
    {"revocability_statement", "Revocability Statement", "core", "living,revocable", "",
     "States that the trust is revocable", "23c803c2dc56559ea0f30925290b0ea3d786fec4b7f1e3e68354a23bc64f8c56"},
    {"irrevocability_statement", "Irrevocability Statement", "core",
     "irrevocable,testamentary,charitable,special_needs,asset_protection,custom", "",
     "States that the trust is irrevocable", "549074b71727623988b53f0977b47552b40dbe4b41e67975aa764b65a66c55e4"},
    {"trustee_appointment", "Trustee Appointment", "trustee", "all",
     "trustee_name,trustee_address,trustee_city,trustee_state,trustee_zip", "Names the initial trustee",
     "7a513433e8fd21b08582507b2dfeb46303a88a749bc5ef04039c0261c35f57b3"},
    {"successor_trustee", "Successor Trustee", "trustee", "all", "successor_trustee_name",
     "Names successor trustee when primary cannot serve",
     "9cb10d752b47b449b6413b4d817b5eb75b5069420c5721a5821e7af2ed3f1c49"},
    {"trustee_powers", "Trustee Powers", "trustee", "all", "", "Enumerates powers granted to trustee",
     "d547b4ea9112b47a5dcd6e3849daa3ed6b1440b4b514a640674bf99978f306af"},
    {"trustee_compensation", "Trustee Compensation", "trustee", "all", "", "Specifies trustee compensation",
     "11955760666a988b19c017612f4ddd938d980007de945b9828b8fc5a6b2b8089"},
    {"trustee_bond", "Trustee Bond", "trustee", "all", "", "Specifies bond requirements",
     "092b6dae0fd288fdf2d06a5dcb3fd429f49d48917295b7cb0155a77b6801006e"},
    {"beneficiary_designation", "Beneficiary Designation", "beneficiary", "all", "beneficiary_details",
     "Names primary beneficiaries", "aa5a4b3e495c372863195ff811e840e5ebbf7970df71ca8eb7cd3434ba3fa083"},
    {"contingent_beneficiary", "Contingent Beneficiary", "beneficiary", "all", "beneficiary_list",
     "Names contingent beneficiaries if primary fails",
     "adc570212b762fd36fdbc92b8bf2ae7411d35c52e33fa6b2e5b2de6ce99ea638"},
    {"distribution_standard", "Distribution Standard", "distribution", "all", "distribution_standard",
     "Specifies standard for distributions (HEMS)", "56c3433fbf2bcc2fb897f132324e46afc809cc33b81b5066eb12bffbda51c9e9"},
    {"trust_termination", "Trust Termination", "distribution", "all", "remainder_distribution",
     "Specifies when and how trust terminates", "ef814c0b90ca2f70f68db41b4527b4c53443d770c637b2e1001e81ad9b19b1e9"},
    {"governing_law", "Governing Law", "administrative", "all", "governing_state", "Specifies which state law governs",
     "8efb9e6f005f1dc7ea15ae8065b5284802225d42779762fcb2d0f452f1d70e51"},
    {"spendthrift_clause", "Spendthrift Clause", "special", "special,asset_protection", "spendthrift_exceptions",
     "Protects beneficiary interests from creditors",
     "188f46858b871dc02904e0500f60e38c098d6eae3003c940d073ef7c44603fec"},
    {"asset_assignment_real_estate", "Asset Assignment - Real Estate", "administrative", "all",
     "grantor_name,trustee_name,trust_name", "Wording for transferring real property to trust",
     "e9faa62576418adb2f4ff4f3aa79628c79c7b112f12f3c035e7827e64784030c"},
    {"asset_assignment_bank_account", "Asset Assignment - Bank Account", "administrative", "all",
     "grantor_name,trustee_name,trust_name", "Wording for retitling bank accounts",
     "f1776dc36d87979e5c004de93347e29edf6c12920e47d6b06c84451f6987c4ce"},
    {"asset_assignment_investment", "Asset Assignment - Investment Account", "administrative", "all",
     "grantor_name,trustee_name,trust_name", "Wording for retitling investment accounts",
     "4c035d1c1ac33fcccffaa34565ef00b8700b209756f2a3614a82c76fd6341e5c"},
    {"asset_assignment_vehicle", "Asset Assignment - Vehicle", "administrative", "all",
     "grantor_name,trustee_name,trust_name", "Wording for retitling vehicles",
     "aa085ebb300fe9e6bf6270b821968d42d3c5b0de66d3a76345e5b52830dd8435"},
    {"asset_assignment_personal_property", "Asset Assignment - Personal Property", "administrative", "all",
     "grantor_name,trustee_name,trust_name", "Wording for retitling personal property",
     "b4c2aaccc17c6ddc6a24fa585cf40d966e230dabb55a94b8e6d86009cb1b8a4d"},
    {"asset_assignment_business", "Asset Assignment - Business Interest", "administrative", "all",
     "grantor_name,trustee_name,trust_name", "Wording for transferring business interests",
     "f90820e45bc8c5de4632c4e178c033933fed2a6aaa580add4de0e373c62e9385"},
    {"asset_assignment_insurance", "Asset Assignment - Insurance", "administrative", "all",
     "grantor_name,trustee_name,trust_name", "Wording for assigning insurance policies to trust",
     "2fa92544ea5ba2af8f0e8b04488d12ea4c4be14a5147af45a7202a261d690c80"},
    {"asset_assignment_other", "Asset Assignment - Other/Custom", "administrative", "all",
     "grantor_name,trustee_name,trust_name", "Wording for transferring other assets",
     "fff261a6da468b09343e4672e1c3ba74fa67843a0eaf8a2eff77286a3e139ebd"},
    {"age_based_vesting", "Age-Based Vesting", "distribution", "all", "vesting_age",
     "Distribution triggers at specified age", "cd1023d203cb5d763b57350bb5561a9e6653d27ff804999ee91e94d397fb15b6"},
};

// Kept apart from the list because a single row, governing_law, has state variations. The digest
// covers the stored JSON text itself, so key order and spacing count as well as the words.
constexpr std::string_view kGoverningLawVariationsSha256 =
    "368639e2d17f1e700d8fd0a0aefdc7b7546209311461cb2a02d3ed9861da7e22";

// Hashes the text in one call and writes each byte as two lowercase hex digits, the form the
// expected digests use. SHA-256 gives 32 bytes, hence 64 digits.
std::string sha256_hex(std::string_view text) {
  // Sized for the largest digest OpenSSL can produce; `length` says how many of these bytes the
  // chosen hash really filled, and only those may be read.
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < length; ++i) {
    // The high half of the byte comes first: 0xa4 gives 10, printed as 'a', and then 4, printed as
    // '4', the first two digits expected for trust_declaration.
    out.push_back(kHex[digest[i] >> 4]);
    out.push_back(kHex[digest[i] & 0xF]);
  }
  return out;
}

// Walks the table and the expected list side by side, so a row that is missing, added, moved or
// reworded fails. Each mismatch is reported with the template's id, and the loop goes on to the
// next column unless a value it must dereference is absent.
TEST(Templates, NewFileHoldsTheTwentyFiveBuiltInRowsByteForByte) {
  TestApp app;
  // The guard has to outlive the query, since the connection is borrowed from it. It is tested for
  // success before it is dereferenced.
  auto guard = app.db().lock();
  ASSERT_TRUE(guard);
  // The numbers used with `row` below follow the order of this column list, so a column put in the
  // middle shifts every index after it. Sorting by rowid returns the rows in the order they were
  // inserted, which is the order of the expected list.
  const auto rows = query_rows((*guard).conn(),
                               "SELECT id, name, category, trust_type, required_fields, description, default_terms, "
                               "type, clauses, is_premium, state_variations FROM templates ORDER BY rowid");
  // Must stop the test on a mismatch: the loop uses the row number as an index into the expected
  // list, and a longer table would read past its end.
  ASSERT_EQ(rows.size(), kCatalogue.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto& want = kCatalogue[i];
    const auto& row = rows[i];
    // Reports the position instead of the id, because the id itself is what differs here.
    EXPECT_EQ(row[0], want.id) << i;
    EXPECT_EQ(row[1], want.name) << want.id;
    EXPECT_EQ(row[2], want.category) << want.id;
    EXPECT_EQ(row[3], want.trust_type) << want.id;
    // The empty list is stored as the empty text, never NULL.
    EXPECT_EQ(row[4], want.required_fields) << want.id;
    EXPECT_EQ(row[5], want.description) << want.id;
    // The next two checks dereference this value, so a NULL wording has to end the test here.
    ASSERT_TRUE(row[6]) << want.id;
    // The wording is added to the message because two different digests alone would not show what
    // changed.
    EXPECT_EQ(sha256_hex(*row[6]), want.terms_sha256) << want.id << ": " << *row[6];
    EXPECT_EQ(row[6]->find('\n'), std::string::npos) << want.id;
    EXPECT_EQ(row[7], "living") << want.id;
    // A NULL column comes back as nullopt, so an empty text stored here would fail the check.
    EXPECT_EQ(row[8], std::nullopt) << want.id;
    // Values are compared as text, so the integer 0 reads as "0".
    EXPECT_EQ(row[9], "0") << want.id;
    if (want.id == "governing_law") {
      ASSERT_TRUE(row[10]);
      EXPECT_EQ(sha256_hex(*row[10]), kGoverningLawVariationsSha256) << *row[10];
    } else {
      // Guards the other 24 rows against variations stored by mistake: the column has to be NULL
      // there, not an empty text or an empty object.
      EXPECT_EQ(row[10], std::nullopt) << want.id;
    }
  }
}

// Looks inside the text that the catalogue test only hashes, so a failure here names the state
// that is wrong.
TEST(Templates, GoverningLawHasAFullTextPerState) {
  TestApp app;
  auto guard = app.db().lock();
  ASSERT_TRUE(guard);
  const auto text = query_value((*guard).conn(), "SELECT state_variations FROM templates WHERE id = 'governing_law'");
  ASSERT_TRUE(text);
  // Keys in stored order, each value a whole clause naming its state.
  const auto parsed = nlohmann::ordered_json::parse(*text);
  // Collected in the order the parser met them. The ordered JSON type matters: the default one
  // sorts its keys and would give AZ, CA, FL, NV, NY, TX whatever the stored order was.
  std::vector<std::string> keys;
  for (const auto& [key, value] : parsed.items()) {
    keys.push_back(key);
    // Reading the value as a string throws if it is of another JSON type, so a nested object
    // cannot pass as a clause.
    EXPECT_TRUE(value.get<std::string>().starts_with("This Trust shall be governed by")) << key;
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"CA", "TX", "FL", "NY", "NV", "AZ"}));
  EXPECT_NE(parsed["CA"].get<std::string>().find("California Probate Code"), std::string::npos);
}

// Starts from a table with one row whose id is also a catalogue id. If the seed ran, the count
// would be higher than 10 and governing_law would be present; if it replaced rows, the name would
// no longer be 'Mine'.
TEST(Templates, ACatalogueWithAnyRowIsNotSeeded) {
  TempDir dir;
  const auto path = dir.path() / "brindlemar.db";
  {
    RawFile file(path);
    // This table lacks the category and state_variations columns that the catalogue query above
    // reads, so open_database also has to cope with a narrower table than the one it makes for a
    // new file.
    file.exec(
        "CREATE TABLE templates (id TEXT PRIMARY KEY, name TEXT NOT NULL, description TEXT, type TEXT NOT NULL, "
        "default_terms TEXT, required_fields TEXT, clauses TEXT, is_premium INTEGER DEFAULT 0, "
        "trust_type TEXT DEFAULT 'all');"
        "INSERT INTO templates (id, name, type) VALUES ('trust_declaration', 'Mine', 'amendment');");
  }
  // Only success is checked. The result is a temporary that is gone after this line, so the raw
  // handle below opens the file after it.
  ASSERT_TRUE(open_database(path));
  RawFile file(path);
  // Only the nine rows of the template migrations were added; the existing row kept its values.
  EXPECT_EQ(query_value(file.conn(), "SELECT COUNT(*) FROM templates"), "10");
  EXPECT_EQ(query_value(file.conn(), "SELECT name FROM templates WHERE id = 'trust_declaration'"), "Mine");
  EXPECT_EQ(query_value(file.conn(), "SELECT COUNT(*) FROM templates WHERE id = 'governing_law'"), "0");
}

// The first open creates and seeds the file; its rows are then swapped for one that is not in the
// catalogue. A count of 1 after the second open shows that a single foreign row is enough to hold
// back the seed, and that the rows added by migrations do not return either.
TEST(Templates, PromotedRowsKeepTheCatalogueFromBeingSeededAgain) {
  TempDir dir;
  const auto path = dir.path() / "brindlemar.db";
  ASSERT_TRUE(open_database(path));
  {
    RawFile file(path);
    file.exec(
        "DELETE FROM templates; INSERT INTO templates (id, name, type, category) "
        "VALUES ('promoted', 'Promoted', 'amendment', 'amendment');");
  }
  ASSERT_TRUE(open_database(path));
  RawFile file(path);
  EXPECT_EQ(query_value(file.conn(), "SELECT COUNT(*) FROM templates"), "1");
}

// The counterpart of the two tests above: with no row left at all, the next open fills the table
// again.
TEST(Templates, AnEmptiedCatalogueIsSeededAgainInFull) {
  TempDir dir;
  const auto path = dir.path() / "brindlemar.db";
  ASSERT_TRUE(open_database(path));
  { RawFile(path).exec("DELETE FROM templates"); }
  ASSERT_TRUE(open_database(path));
  RawFile file(path);
  // The migrations do not add their rows a second time, so all 25 have to come from the seed
  // alone.
  EXPECT_EQ(query_value(file.conn(), "SELECT COUNT(*) FROM templates"), "25");
  // The seed writes the original required fields; migration 7 has already run on this file.
  EXPECT_EQ(query_value(file.conn(), "SELECT required_fields FROM templates WHERE id = 'beneficiary_designation'"),
            "beneficiary_name,beneficiary_relationship,beneficiary_percentage");
}

}  // namespace
}  // namespace brindlemar::testing
