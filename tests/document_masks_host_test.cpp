// What the documents print for personal details, through build/brindlemar-host as the page calls
// it: a trust whose grantor, trustee and beneficiaries have encrypted addresses, e-mails and
// phones and whose asset has an encrypted account number. With the reveal switch off, every
// document holds each value's mask and no piece of a stored ciphertext; with it on, the exports
// hold the plain values, while the preview and the plain-text certificate stay masked. A value
// sealed under another key (as an older backup can leave it) prints as "****" either way.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>
#include <vector>

#include "encryption/field_encryption.h"
#include "support/document_tools.h"
#include "support/host_process.h"
#include "support/sqlite_file.h"
#include "support/test_db.h"

using nlohmann::json;
using ::testing::HasSubstr;
using ::testing::Not;

namespace brindlemar {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPassphrase = "correct horse 1!";

// A personal value, the placeholder that prints it (when one does) and its mask.
struct Personal {
  const char* kind;
  const char* column;
  const char* plain;
  const char* placeholder;
  const char* mask;
};

const Personal kPersonal[] = {
    {"grantor", "address", "12 Larkspur Lane", "GRANTOR_ADDRESS", "*****Lane"},
    {"grantor", "city", "Portland", "GRANTOR_CITY", "*****land"},
    {"grantor", "state", "Oregon", "GRANTOR_STATE", "*****egon"},
    {"grantor", "zip", "97201", "GRANTOR_ZIP", "*****7201"},
    {"grantor", "email", "eleanor@example.com", "GRANTOR_EMAIL", "*****.com"},
    {"grantor", "phone", "(503) 555-0142", nullptr, nullptr},
    {"trustee", "address", "88 Alder Court", "TRUSTEE_ADDRESS", "*****ourt"},
    {"trustee", "city", "Salem", "TRUSTEE_CITY", "*****alem"},
    {"trustee", "state", "WA", "TRUSTEE_STATE", "****"},
    {"trustee", "zip", "97301", "TRUSTEE_ZIP", "*****7301"},
    {"trustee", "email", "marcus@example.org", "TRUSTEE_EMAIL", "*****.org"},
    {"trustee", "phone", "(503) 555-0199", "TRUSTEE_PHONE", "*****0199"},
    {"beneficiary", "address", "5 Birch Way", "BENEFICIARY_ADDRESS", "***** Way"},
    {"beneficiary", "city", "Eugene", "BENEFICIARY_CITY", "*****gene"},
    {"beneficiary", "zip", "97401", "BENEFICIARY_ZIP", "*****7401"},
    {"beneficiary", "email", "nora@example.net", nullptr, nullptr},
    {"beneficiary", "phone", "(541) 555-0123", nullptr, nullptr},
};

// Runs of white space as one blank, so a value broken across lines reads as written.
std::string flat(const std::string& text) { return std::regex_replace(text, std::regex(R"(\s+)"), " "); }

class DocumentMasksHost : public ::testing::Test {
 protected:
  DocumentMasksHost() { fs::create_directories(out_); }

  json ok(std::string_view cmd, const json& args = json::object()) { return host_.value(cmd, args); }

  // The trust with every personal value, stored encrypted, and terms that print them.
  void build_trust() {
    ASSERT_EQ(testing::first_unlock(host_, kPassphrase)["success"], true);
    trust_ = ok("create_trust", {{"name", "Harper Family Trust"}, {"trustType", "living"}, {"state", "CA"}})["id"];
    json parties = {{"grantor", {{"name", "Eleanor Harper"}, {"data", json::object()}}},
                    {"trustee", {{"name", "Marcus Webb"}, {"data", {{"role", "primary"}}}}},
                    {"beneficiary", {{"name", "Nora Harper"}, {"data", {{"is_primary", true}, {"percentage", 100}}}}}};
    for (const Personal& p : kPersonal) parties[p.kind]["data"][p.column] = p.plain;
    for (const auto& [kind, party] : parties.items())
      ok("create_entity",
         {{"entityType", kind}, {"trustId", trust_}, {"name", party["name"]}, {"data", party["data"]}});
    ok("create_entity", {{"entityType", "beneficiary"},
                         {"trustId", trust_},
                         {"name", "Leo Harper"},
                         {"data", {{"is_primary", false}, {"address", "9 Cedar St"}}}});
    ok("create_entity", {{"entityType", "asset"},
                         {"trustId", trust_},
                         {"name", "Savings"},
                         {"data", {{"type", "bank_account"}, {"value", 500000}, {"account_number", "ACCT-55501234"}}}});
    ok("set_trust_tax_id", {{"trustId", trust_}, {"taxId", "12-3456789"}});

    std::string clause = "The Grantor, {{GRANTOR_NAME}}, of";
    for (const Personal& p : kPersonal)
      if (p.placeholder) clause += std::string(" ") + p.placeholder + " {{" + p.placeholder + "}};";
    const json clauses = json::array({{{"clause_id", "custom_parties"},
                                       {"category", "core"},
                                       {"is_included", true},
                                       {"custom_text", clause},
                                       {"order", 1}}});
    ok("save_trust_clause_configs", {{"trustId", trust_}, {"clauses", clauses.dump()}});
  }

  // Every stored personal value and the tax identifier, read from the database file.
  std::vector<std::string> stored_ciphertexts() {
    testing::RawFile file(dir_.db_file());
    std::vector<std::string> stored;
    const char* queries[] = {
        "SELECT address, city, state, zip, email, phone FROM grantors",
        "SELECT address, city, state, zip, email, phone FROM trustees",
        "SELECT address, city, state, zip, email, phone FROM beneficiaries",
        "SELECT account_number FROM assets",
        "SELECT json_extract(trust_settings, '$.tax_id') FROM trusts",
    };
    for (const char* sql : queries)
      for (const auto& row : testing::query_rows(file.conn(), sql))
        for (const auto& value : row)
          if (value && !value->empty()) stored.push_back(*value);
    return stored;
  }

  // The texts of every document, with the switch as given.
  std::vector<std::pair<std::string, std::string>> documents(bool reveal) {
    ok("set_export_reveal", {{"reveal", reveal}});
    const std::string tag = reveal ? "shown" : "hidden";
    const json with_assets = {{"trustId", trust_}, {"includeAssets", true}};
    const auto path = [&](const char* name) { return (out_ / (tag + name)).string(); };
    json args = with_assets;
    ok("export_terms_pdf", (args["outputPath"] = path(".pdf"), args));
    ok("export_terms_docx", (args["outputPath"] = path(".docx"), args));
    ok("export_terms_json_to_file", {{"trustId", trust_}, {"outputPath", path(".json")}});
    ok("export_certificate_pdf", {{"trustId", trust_}, {"outputPath", path("-certificate.pdf")}});
    return {
        {"preview", ok("generate_terms_preview_command", {{"trustId", trust_}})},
        {"terms PDF", flat(testing::pdf_text(path(".pdf")))},
        {"terms DOCX", flat(testing::docx_plain(path(".docx")))},
        {"terms JSON", json::parse(testing::read_file_bytes(path(".json")))["terms"]},
        {"certificate PDF", flat(testing::pdf_text(path("-certificate.pdf")))},
        {"certificate text", ok("generate_certificate", {{"trustId", trust_}})},
    };
  }

  // Fails the test when `text` holds a base64 run or a 16-character piece of a stored value.
  static void expect_no_ciphertext(const std::string& document, const std::string& text,
                                   const std::vector<std::string>& stored) {
    static const std::regex base64_run("[A-Za-z0-9+/]{16,}={0,2}");
    for (std::sregex_iterator run(text.begin(), text.end(), base64_run), end; run != end; ++run)
      ADD_FAILURE() << document << " holds " << run->str();
    // Not even a piece of a ciphertext where letters alone would pass for a word.
    for (const std::string& value : stored)
      for (std::size_t at = 0; at + 16 <= value.size(); at += 4)
        EXPECT_THAT(text, Not(HasSubstr(value.substr(at, 16)))) << document;
  }

  testing::HostFolder dir_;
  fs::path out_ = dir_.path() / "out";
  testing::HostProcess host_{dir_.data()};
  std::string trust_;
};

TEST_F(DocumentMasksHost, HiddenDocumentsHoldMasksAndNoCiphertextRevealedOnesThePlainValues) {
  build_trust();
  const std::vector<std::string> stored = stored_ciphertexts();
  ASSERT_EQ(stored.size(), std::size(kPersonal) + 2 + 1);  // Leo's address, the account, the tax id
  for (const std::string& value : stored) ASSERT_THAT(value, Not(HasSubstr("@"))) << "stored in clear";

  // Where each document prints which masks: the terms print every placeholder's, the PDF and
  // DOCX the account too; the certificates the street addresses (and the text one the cities,
  // states and ZIP codes) of the grantor and the acting trustee, and the tax identifier.
  std::vector<std::string> terms_masks;
  for (const Personal& p : kPersonal)
    if (p.mask) terms_masks.emplace_back(p.mask);
  const std::vector<std::string> certificate_masks = {"Eleanor Harper, *****Lane", "Marcus Webb - *****ourt",
                                                      "*****6789"};
  const std::vector<std::string> text_certificate_masks = {"Eleanor Harper, *****land, *****egon *****7201 *****Lane",
                                                           "Marcus Webb - *****alem, ****, *****7301 *****ourt",
                                                           "*****6789"};
  const auto masks_of = [&](const std::string& document) {
    if (document == "certificate PDF") return certificate_masks;
    if (document == "certificate text") return text_certificate_masks;
    auto masks = terms_masks;
    if (document == "terms PDF" || document == "terms DOCX") masks.push_back("Account: *****1234");
    return masks;
  };

  for (const auto& [document, text] : documents(false)) {
    for (const std::string& mask : masks_of(document)) EXPECT_THAT(text, HasSubstr(mask)) << document;
    for (const Personal& p : kPersonal) EXPECT_THAT(text, Not(HasSubstr(p.plain))) << document;
    expect_no_ciphertext(document, text, stored);
  }

  for (const auto& [document, text] : documents(true)) {
    // The preview and the text certificate have no reveal choice.
    if (document == "preview" || document == "certificate text") {
      for (const std::string& mask : masks_of(document)) EXPECT_THAT(text, HasSubstr(mask)) << document;
      continue;
    }
    if (document == "certificate PDF") {
      for (const char* shown : {"Eleanor Harper, 12 Larkspur Lane", "Marcus Webb - 88 Alder Court", "12-3456789"})
        EXPECT_THAT(text, HasSubstr(shown)) << document;
      continue;
    }
    for (const Personal& p : kPersonal) {
      if (!p.placeholder) continue;
      EXPECT_THAT(text, HasSubstr(std::string(p.placeholder) + " " + p.plain + ";")) << document;
    }
    if (document == "terms PDF" || document == "terms DOCX") {
      EXPECT_THAT(text, HasSubstr("Account: ACCT-55501234")) << document;
    }
    EXPECT_THAT(text, Not(HasSubstr("*****"))) << document;
  }
}

// The grantor's and trustee's street addresses, the first beneficiary's, the account number and
// the tax identifier sealed under a key that is not the folder's: revealed, each prints "****"
// where its plain text would stand, and no document holds a piece of any stored text.
TEST_F(DocumentMasksHost, RevealedDocumentsPrintFourAsterisksForAValueOfAnotherKey) {
  build_trust();
  const std::string other_key(64, 'c');
  const auto sealed = [&](const char* plain) { return *encrypt_with_key(other_key, plain); };
  {
    testing::RawFile file(dir_.db_file());
    const std::pair<const char*, std::string> foreign[] = {
        {"UPDATE grantors SET address = ?1", sealed("12 Larkspur Lane")},
        {"UPDATE trustees SET address = ?1", sealed("88 Alder Court")},
        {"UPDATE beneficiaries SET address = ?1 WHERE name = 'Nora Harper'", sealed("5 Birch Way")},
        {"UPDATE assets SET account_number = ?1", sealed("ACCT-55501234")},
        {"UPDATE trusts SET trust_settings = json_set(trust_settings, '$.tax_id', ?1)", sealed("12-3456789")},
    };
    for (const auto& [sql, value] : foreign) testing::query_rows(file.conn(), sql, {value});
  }
  const std::vector<std::string> stored = stored_ciphertexts();

  const std::vector<std::string> terms_shown = {"GRANTOR_ADDRESS ****;", "TRUSTEE_ADDRESS ****;",
                                                "BENEFICIARY_ADDRESS ****;", "GRANTOR_CITY Portland;"};
  const std::map<std::string, std::vector<std::string>> shown = {
      {"terms JSON", terms_shown},
      {"terms PDF", {"GRANTOR_ADDRESS ****;", "TRUSTEE_ADDRESS ****;", "Account: ****"}},
      {"terms DOCX", {"GRANTOR_ADDRESS ****;", "BENEFICIARY_ADDRESS ****;", "Account: ****"}},
      {"certificate PDF",
       {"Eleanor Harper, **** 3.", "Marcus Webb - **** Successor", "7. TAX IDENTIFICATION NUMBER **** 8."}},
  };
  for (const auto& [document, text] : documents(true)) {
    if (const auto it = shown.find(document); it != shown.end())
      for (const std::string& expected : it->second) EXPECT_THAT(text, HasSubstr(expected)) << document;
    for (const char* plain : {"Larkspur", "Alder", "Birch", "55501234", "3456789"})
      EXPECT_THAT(text, Not(HasSubstr(plain))) << document;
    expect_no_ciphertext(document, text, stored);
  }
}

}  // namespace
}  // namespace brindlemar
