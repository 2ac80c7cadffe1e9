// The terms exports as the page calls them: the Trust Agreement PDF and DOCX of a trust with
// every kind of party, asset and document, the terms JSON as text and as a file, the audit
// entries, the export-reveal switch and the file errors.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <string_view>

#include "encryption/encryption_state.h"
#include "models/json_text.h"
#include "support/document_tools.h"
#include "support/ordinary_user.h"
#include "support/trust_fixture.h"

using nlohmann::json;
using ::testing::HasSubstr;
using ::testing::Not;

namespace brindlemar {
namespace {

namespace fs = std::filesystem;

// Exports a trust's terms to PDF, DOCX and JSON through the application's commands and reads the
// results back from disk. Tests first shape the trust, with the full set of parties and thirty
// clauses, with three short clauses, or with rows of their own, and then call a command with a
// path in the output folder. The written file is checked for its text and structure, and the audit
// log for its entry; failed exports must leave no entry. The encryption state and the
// export-reveal switch outlive a single call, so setup and teardown reset the encryption state
// around each test.
class TermsExport : public testing::TrustFixture {
 public:
  // The encryption state is cleared before the base fixture prepares the trust, so that work
  // starts with no passphrase set. The output folder lies inside the application's own directory,
  // which the refused-file test hands over as a whole.
  void SetUp() override {
    reset_encryption_state();
    TrustFixture::SetUp();
    out_ = app_.dir() / "out";
    fs::create_directories(out_);
  }
  void TearDown() override { reset_encryption_state(); }

  // The passphrase has to be set before it can unlock anything. Call this before creating rows
  // whose fields should be stored encrypted. A failed ASSERT leaves only this method, and the
  // calling test goes on.
  void unlock() {
    app_.ok("set_passphrase", {{"passphrase", "Correct horse 42!"}});
    ASSERT_EQ(app_.ok("unlock_app", {{"passphrase", "Correct horse 42!"}})["success"], true);
  }

  // Parties of every kind (names outside the fonts' encoding among them), an asset of every
  // schedule and two documents.
  void populate() {
    // The PDF test expects this name as "Lukasz Wisniewski", while the DOCX keeps the original
    // letters. The trustee's accented letter and curly apostrophe survive in both.
    create("grantor", "\u0141ukasz Wi\u015bniewski", {{"address", "1 Main St"}, {"city", "Fresno"}});
    create("trustee", "Ren\u00e9e O\u2019Brien", {{"role", "primary"}, {"address", "2 Oak Ave"}});
    create("trustee", "\u738b\u5c0f\u660e", {{"role", "successor"}});
    create("beneficiary", "\u0418\u0432\u0430\u043d \u041f\u0435\u0442\u0440\u043e\u0432",
           {{"relationship", "son"}, {"percentage", 100.0}});
    create("trust_protector", "Nguy\u1ec5n V\u0103n", json::object());
    create("representative", "Pat Rep", {{"role", "attorney"}});
    // The type, not the name, is meant to decide the schedule; "art" stands for a type with no
    // schedule of its own.
    const std::pair<const char*, const char*> assets[] = {{"House", "real_estate"},
                                                          {"Savings", "bank_account"},
                                                          {"Car", "vehicle"},
                                                          {"Shop", "business_interest"},
                                                          {"Painting", "art"}};
    // Values are given in cents: 1234567 is printed as $12345.67. The account number is printed as
    // *****1234 as long as nothing asks for it to be revealed.
    for (const auto& [name, type] : assets)
      create("asset", name,
             {{"type", type}, {"value", 1234567.0}, {"institution", "Example Bank"}, {"account_number", "ACCT-1234"}});
    create("document", "Deed", {{"type", "deed"}, {"file_path", "/tmp/deed.pdf"}});
    create("document", "Will", {{"type", "will"}, {"file_path", "/tmp/will.pdf"}});
    // Thirty clauses, each a heading and a paragraph long enough to wrap.
    json clauses = json::array();
    // The number goes into the heading and into the paragraph, so a clause that is lost, doubled
    // or out of place can be told from its neighbours even though all thirty share one clause id.
    for (int i = 1; i <= 30; ++i) {
      clauses.push_back(
          {{"clause_id", "trust_declaration"},
           {"category", "core"},
           {"is_included", true},
           {"order", i},
           {"custom_text", "ARTICLE " + std::to_string(i) +
                               " - PROVISIONS:\n"
                               "The Grantor {{GRANTOR_NAME}} directs the Trustee {{TRUSTEE_NAME}} to hold "
                               "the trust property caf\u00e9 \u2014 the Grantor\u2019s \u20ac gifts "
                               "included \u2014 for the beneficiaries named in this Agreement, clause " +
                               std::to_string(i) + "."}});
    }
    // The command takes the clause list as a JSON text within its arguments, not as a nested
    // array, so it is serialised first.
    app_.ok("save_trust_clause_configs", {{"trustId", trust_}, {"clauses", json_value_text(clauses)}});
  }

  // Two clauses with placeholders and characters the JSON text escapes, a third left out.
  void use_small_terms() {
    // The middle clause is switched off, and no expected text below contains it. The last one
    // holds quotes and a tab, which JSON has to escape, and an accented letter, which the export
    // writes unescaped.
    const json clauses = json::array(
        {{{"clause_id", "held"},
          {"is_included", true},
          {"order", 1},
          {"custom_text", "Held by {{GRANTOR_NAME}} under the laws of {{TRUST_STATE}}."}},
         {{"clause_id", "left_out"}, {"is_included", false}, {"order", 2}, {"custom_text", "Never printed."}},
         {{"clause_id", "signed"},
          {"is_included", true},
          {"order", 3},
          {"custom_text", "Signed \"in trust\"\tcaf\u00e9."}}});
    app_.ok("save_trust_clause_configs", {{"trustId", trust_}, {"clauses", json_value_text(clauses)}});
  }

  // Picks the entries of one entity type from the trust's whole log, so entries written by other
  // actions on the same trust do not disturb the counts.
  json audit(const std::string& entity_type) {
    json found = json::array();
    for (const auto& entry : app_.ok("get_audit_logs", {{"trustId", trust_}}))
      if (entry["entity_type"] == entity_type) found.push_back(entry);
    return found;
  }

  // The whole trust, its assets and documents included, exported by `command` to `name` in the
  // output folder; the reply must name the file.
  fs::path export_whole_trust(std::string_view command, std::string_view name) {
    // The path is returned even when the reply was wrong; the checks made on the file afterwards
    // then fail as well.
    const fs::path path = out_ / name;
    EXPECT_EQ(app_.ok(command, {{"trustId", trust_},
                                {"outputPath", path.string()},
                                {"includeAssets", true},
                                {"includeDocuments", true}}),
              path.string());
    return path;
  }

  // Two tests check what this folder contains, down to it being empty, so setup must not put any
  // file into it.
  fs::path out_;
};

// Reads the finished file back in several ways: its structure, its title, its page count, its text
// and its layers. The text checks follow the document from the clauses to the schedules, the
// exhibit and the parties.
TEST_F(TermsExport, PdfOfAFullTrustReadsBack) {
  populate();
  const fs::path path = export_whole_trust("export_terms_pdf", "terms.pdf");
  EXPECT_TRUE(testing::qpdf_checks(path));
  EXPECT_EQ(testing::pdf_info(path, "Title"), "Family - Trust Agreement");
  const std::string pages = testing::pdf_info(path, "Pages");
  const std::string text = testing::pdf_text(path);
  EXPECT_THAT(text, HasSubstr("TRUST AGREEMENT"));
  // The trust has no state here, and the sentence says "Unknown" in its place.
  EXPECT_THAT(text, HasSubstr("A living Trust governed by the laws of Unknown"));
  // Every clause's heading, in order.
  std::size_t at = 0;
  // Each search starts where the last heading was found, so a heading that comes too early is not
  // seen and the order is proved along with the presence.
  for (int i = 1; i <= 30; ++i) {
    // The dash after the number matters: "ARTICLE 1 -" cannot match inside "ARTICLE 10 -".
    const std::string heading = fmt::format("ARTICLE {} - PROVISIONS:", i);
    at = text.find(heading, at);
    // Stops at the first missing heading, since the position is then no longer a place to search
    // from.
    ASSERT_NE(at, std::string::npos) << heading;
  }
  // Mixes schedule titles, asset details and characters. The amount shows the conversion from
  // cents, the account line the mask, and the last entries which letters are replaced and which
  // are kept in a PDF.
  for (const char* expected :
       {"SCHEDULE A - REAL PROPERTY", "SCHEDULE B - FINANCIAL ACCOUNTS", "SCHEDULE C - PERSONAL PROPERTY",
        "SCHEDULE D - BUSINESS INTERESTS", "SCHEDULE E - OTHER ASSETS", "House - $12345.67",
        "Institution: Example Bank", "Account: *****1234", "EXHIBIT - TRUST DOCUMENTS", "Deed (deed)", "Will (will)",
        "Lukasz Wisniewski", "Ren\u00e9e O\u2019Brien", "caf\u00e9", "\u2014", "\u20ac"})
    EXPECT_THAT(text, HasSubstr(expected));
  // The last page's footer has to agree with the page count in the file. With 7 pages it would
  // read "Page 7 of 7".
  EXPECT_THAT(text, HasSubstr("Page " + pages + " of " + pages));
  EXPECT_GT(std::stoi(pages), 1);
  std::vector<std::string> layers;
  // One layer for each page, named by its number; the comparison also fixes their order.
  for (int page = 1; page <= std::stoi(pages); ++page) layers.push_back("Page " + std::to_string(page));
  EXPECT_EQ(testing::pdf_layers(path), layers);

  const json entries = audit("terms_pdf");
  // Exactly one entry for one export, and checked before it is indexed.
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0]["action"], "export");
  EXPECT_EQ(entries[0]["entity_id"], trust_);
  EXPECT_EQ(entries[0]["details"], "Exported terms PDF: " + path.string());
}

TEST_F(TermsExport, OnlyAnExplicitTrueIncludesSchedulesAndExhibit) {
  populate();
  // Covers both flags absent, one null and one false; each form has to mean "leave it out". The
  // trust has assets and documents, so their absence from the text comes from the flags.
  for (const json& flags : {json::object(), json{{"includeAssets", nullptr}, {"includeDocuments", false}}}) {
    const auto path = out_ / "bare.pdf";
    // The argument object is a copy because the flags are constant; the required arguments are
    // added to it.
    json args = flags;
    args["trustId"] = trust_;
    args["outputPath"] = path.string();
    app_.ok("export_terms_pdf", args);
    const std::string text = testing::pdf_text(path);
    EXPECT_THAT(text, Not(HasSubstr("SCHEDULE A")));
    EXPECT_THAT(text, Not(HasSubstr("EXHIBIT")));
  }
}

// Expects the original letters where the PDF replaces them, and whole paragraphs where the PDF
// wraps its lines, so complete sentences can be compared.
TEST_F(TermsExport, DocxOfAFullTrustReadsBack) {
  populate();
  const fs::path path = export_whole_trust("export_terms_docx", "terms.docx");
  EXPECT_TRUE(testing::unzip_tests(path));
  const std::string plain = testing::docx_plain(path);
  // Every clause comes back as its heading and its filled paragraph, each a paragraph of its
  // own, in order.
  std::size_t at = 0;
  for (int i = 1; i <= 30; ++i) {
    // The line breaks around each expected text prove that it is a paragraph of its own and not
    // part of a longer one.
    for (const std::string& paragraph :
         {fmt::format("\nARTICLE {} - PROVISIONS:\n", i),
          fmt::format(
              "\nThe Grantor \u0141ukasz Wi\u015bniewski directs the Trustee Ren\u00e9e O\u2019Brien to hold the "
              "trust property caf\u00e9 \u2014 the Grantor\u2019s \u20ac gifts included \u2014 for the "
              "beneficiaries named in this Agreement, clause {}.\n",
              i)}) {
      // The position stays at the start of the match, so the line break that ends a heading can
      // also serve as the one that opens its paragraph.
      at = plain.find(paragraph, at);
      ASSERT_NE(at, std::string::npos) << paragraph;
    }
  }
  // The account stays masked here too, as nothing in this test turns the reveal on.
  for (const char* expected : {"SCHEDULE E - OTHER ASSETS", "Painting - $12345.67", "Account: *****1234",
                               "EXHIBIT - TRUST DOCUMENTS", "Will (will)", "Generated by Brindlemar - "})
    EXPECT_THAT(plain, HasSubstr(expected));
  const json entries = audit("terms_docx");
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0]["details"], "Exported terms DOCX: " + path.string());
}

// The name contains a tag, an ampersand and quotes. Written unescaped into the DOCX, it would
// become part of the XML or break it; the PDF title has to keep the same characters.
TEST_F(TermsExport, ATrustNameThatLooksLikeMarkupStaysText) {
  app_.ok("update_trust", {{"id", trust_}, {"name", "<w:r>&\"x\""}});
  const auto path = out_ / "hostile.docx";
  app_.ok("export_terms_docx", {{"trustId", trust_}, {"outputPath", path.string()}});
  EXPECT_THAT(testing::docx_plain(path), HasSubstr("<w:r>&\"x\""));
  const auto pdf = out_ / "hostile.pdf";
  app_.ok("export_terms_pdf", {{"trustId", trust_}, {"outputPath", pdf.string()}});
  EXPECT_EQ(testing::pdf_info(pdf, "Title"), "<w:r>&\"x\" - Trust Agreement");
}

// Exports the same asset with the switch off and then on, after unlocking, so the only difference
// between the files is the switch.
TEST_F(TermsExport, RevealDecidesWhetherAccountNumbersArePrintedDecryptedOrMasked) {
  unlock();
  create("asset", "Savings", {{"type", "bank_account"}, {"account_number", "ACCT-9876"}});
  // The value comes back with its storage type in front, so the ciphertext is what follows the
  // first colon.
  const std::string stored = cell("SELECT account_number AS v FROM assets WHERE trust_id = ?1", trust_);
  // Without this the test could pass on a number that was never encrypted.
  ASSERT_THAT(stored, Not(HasSubstr("ACCT-9876")));
  const std::string ciphertext = stored.substr(stored.find(':') + 1);

  const auto off = out_ / "off.docx";
  app_.ok("set_export_reveal", {{"reveal", false}});
  app_.ok("export_terms_docx", {{"trustId", trust_}, {"outputPath", off.string()}, {"includeAssets", true}});
  const std::string hidden = testing::docx_plain(off);
  // The visible digits are the end of the real number, 9876, so masking works on the decrypted
  // value and not on the stored one.
  EXPECT_THAT(hidden, HasSubstr("Account: *****9876"));
  EXPECT_THAT(hidden, Not(HasSubstr(ciphertext)));

  const auto on = out_ / "on.docx";
  // The switch takes effect on the next export, without unlocking again.
  app_.ok("set_export_reveal", {{"reveal", true}});
  app_.ok("export_terms_docx", {{"trustId", trust_}, {"outputPath", on.string()}, {"includeAssets", true}});
  EXPECT_THAT(testing::docx_plain(on), HasSubstr("Account: ACCT-9876"));
  const auto pdf = out_ / "on.pdf";
  // The PDF has to follow the same switch as the DOCX.
  app_.ok("export_terms_pdf", {{"trustId", trust_}, {"outputPath", pdf.string()}, {"includeAssets", true}});
  EXPECT_THAT(testing::pdf_text(pdf), HasSubstr("Account: ACCT-9876"));
}

// Everything but white space, so a word cut across lines and pages reads back whole.
std::string without_white_space(const std::string& text) {
  std::string out;
  // The cast is needed because the bytes of accented letters can be negative as plain chars, and
  // the character test is undefined for such values.
  for (const char c : text)
    if (!std::isspace(static_cast<unsigned char>(c))) out.push_back(c);
  return out;
}

// A 100 KB word that tells its own pieces apart: x00000x00001...
std::string long_word() {
  std::string word;
  // Each piece is six bytes, so the loop stops after 16667 pieces with 100002 bytes. As no piece
  // repeats, a lost or swapped part of the word changes the result.
  for (int i = 0; word.size() < 100000; ++i) word += fmt::format("x{:05d}", i);
  return word;
}

// Puts one unbreakable word into a body line, a heading, the trust's name and a certificate's list
// of powers. The exports must succeed and the word must come back complete from the terms files.
TEST_F(TermsExport, WordsWiderThanAnyLineNeverFailAnExport) {
  const std::string word = long_word();
  // Capitals followed by a colon, the same shape as the "ARTICLE" headings above, make this clause
  // a heading.
  std::string shouting = word;
  for (char& c : shouting) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // A body line, a heading that is drawn as one line whatever its length, and a trust name as
  // long: every text goes out, none is refused by the writer.
  const json clauses = json::array(
      {{{"clause_id", "x"}, {"is_included", true}, {"order", 1}, {"custom_text", "Before " + word + " after"}},
       {{"clause_id", "y"}, {"is_included", true}, {"order", 2}, {"custom_text", shouting + ":"}}});
  app_.ok("save_trust_clause_configs", {{"trustId", trust_}, {"clauses", json_value_text(clauses)}});
  // Written directly to the row, so the test does not depend on what the update command accepts as
  // a name.
  sql("UPDATE trusts SET name = ?1 WHERE id = ?2", {"Trust " + word, trust_});

  const auto pdf = out_ / "long.pdf";
  EXPECT_EQ(app_.ok("export_terms_pdf", {{"trustId", trust_}, {"outputPath", pdf.string()}}), pdf.string());
  EXPECT_TRUE(testing::qpdf_checks(pdf));
  // A word this long has to spread over many pages; a low count would mean that text was dropped.
  EXPECT_GT(std::stoi(testing::pdf_info(pdf, "Pages")), 20);
  // The PDF breaks the word wherever a line ends, so it is compared without white space, which
  // also removes the spaces around it.
  EXPECT_THAT(without_white_space(testing::pdf_text(pdf)), HasSubstr("Before" + word + "after"));

  // The word processor wraps the DOCX itself: the word stays whole there.
  const auto docx = out_ / "long.docx";
  EXPECT_EQ(app_.ok("export_terms_docx", {{"trustId", trust_}, {"outputPath", docx.string()}}), docx.string());
  // Looks in the document's XML itself, with the original spaces, to show that no break was put
  // into the word.
  EXPECT_THAT(testing::docx_document_xml(docx), HasSubstr("Before " + word + " after"));

  const auto certificate = out_ / "long-certificate.pdf";
  EXPECT_EQ(app_.ok("export_certificate_pdf",
                    {{"trustId", trust_}, {"outputPath", certificate.string()}, {"selectedPowers", {word}}}),
            certificate.string());
  EXPECT_TRUE(testing::qpdf_checks(certificate));
  // Section 5 is cut into lines of 55 bytes (the certificate's two pages hold only its start).
  EXPECT_THAT(testing::pdf_text(certificate), HasSubstr(word.substr(110, 55) + "\n"));
}

TEST_F(TermsExport, FileErrorsAnswerTheSystemTextAndAuditNothing) {
  const auto existing = out_ / "existing.pdf";
  // Much longer than the document that will replace it, so leftovers of the old content would show
  // in the size and in the structure check.
  testing::write_bytes(existing, std::string(200000, 'x'));
  struct Case {
    const char* command;
    fs::path path;
    std::string error;
  };
  // The first three cases name a folder that does not exist, one for each format; the last gives
  // the output folder itself as the file.
  const Case cases[] = {
      {"export_terms_pdf", out_ / "missing" / "a.pdf", "No such file or directory (os error 2)"},
      {"export_terms_docx", out_ / "missing" / "a.docx", "No such file or directory (os error 2)"},
      {"export_terms_json_to_file", out_ / "missing" / "a.json", "No such file or directory (os error 2)"},
      {"export_terms_pdf", out_, "Is a directory (os error 21)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(app_.error(c.command, {{"trustId", trust_}, {"outputPath", c.path.string()}}), c.error) << c.command;
    EXPECT_FALSE(fs::exists(out_ / "missing")) << "no folder is made for the file";
  }
  // Counts exports of every entity type, so a failure logged under another type would be caught
  // too.
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_logs WHERE action = 'export'"), 0);

  // A shorter document replaces an existing file whole.
  app_.ok("export_terms_pdf", {{"trustId", trust_}, {"outputPath", existing.string()}});
  // Shorter than the old content, so the file was cut to its new length and not just overwritten
  // from the start.
  EXPECT_LT(fs::file_size(existing), 200000u);
  EXPECT_TRUE(testing::qpdf_checks(existing));

  // Well-formed as an id but belonging to no trust, so the error comes from the lookup and not
  // from the id's form.
  const std::string unknown = "00000000-0000-4000-8000-000000000000";
  for (const char* command : {"export_terms_pdf", "export_terms_docx", "export_terms_json_to_file"}) {
    const auto path = out_ / "unknown";
    EXPECT_EQ(app_.error(command, {{"trustId", unknown}, {"outputPath", path.string()}}), "Query returned no rows");
    // The trust is looked up before the file is created, so a failed lookup leaves nothing behind.
    EXPECT_FALSE(fs::exists(path));
  }
  EXPECT_EQ(app_.error("export_terms_json", {{"trustId", unknown}}), "Query returned no rows");
  // A missing argument is refused with an error that names it.
  EXPECT_THAT(app_.error("export_terms_pdf", {{"trustId", trust_}}), HasSubstr("outputPath"));
}

// Gives the file away read-only, exports as an ordinary user, and then checks the file, the folder
// and the log again once that user's block has ended.
TEST_F(TermsExport, AFileTheUserMayNotWriteIsRefusedKeptAndNotAudited) {
  const auto read_only = out_ / "read-only.docx";
  testing::write_bytes(read_only, "old");
  fs::permissions(read_only, fs::perms::owner_read);
  // The user's folders would take a new file: only the file's own bits refuse the export.
  testing::hand_to_ordinary_user(app_.dir());
  {
    // Permission bits do not hold back root, so the export has to run as an ordinary user. The
    // change lasts as long as this object, which ends with the block.
    auto user = testing::OrdinaryUser::become();
    // Where the process cannot change user the test is skipped, since its result would say
    // nothing.
    if (!user) GTEST_SKIP() << user.error();
    EXPECT_EQ(app_.error("export_terms_docx", {{"trustId", trust_}, {"outputPath", read_only.string()}}),
              "Permission denied (os error 13)");
  }
  // The refused export must not have emptied the file before failing.
  EXPECT_EQ(testing::read_file_bytes(read_only), "old");
  // The one entry allowed is the read-only file itself.
  EXPECT_EQ(std::distance(fs::directory_iterator(out_), fs::directory_iterator()), 1) << "no temporary file is left";
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_logs WHERE action = 'export'"), 0);
}

// The generation time of an export's text: "YYYY-MM-DDTHH:MM:SS[.fraction]+00:00", read back
// with the library's parser so the rest of the text can be compared as written below.
std::string generated_at(const std::string& text) {
  // A missing time becomes an empty text, which the pattern below rejects.
  const std::string at = json::parse(text).value("generated_at", "");
  // The pattern has to match the whole text. It allows a fraction of a second but insists on the
  // offset +00:00, so a local time or a "Z" ending fails.
  EXPECT_THAT(at, ::testing::MatchesRegex("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}(\\.[0-9]+)?\\+00:00"));
  return at;
}

// The terms JSON as the export prints it: the pretty form, keys sorted, no final newline, with
// `state` and `terms` as JSON texts and the time it was made read from `text` itself.
std::string printed_terms(const std::string& text, const std::string& trust_id, std::string_view state,
                          std::string_view terms) {
  // Only the time is taken from the text under test; everything else is written out here, so
  // spacing, key order and escaping are all compared. The state arrives as a JSON text, so a trust
  // without one is passed as a bare null and "CA" with its quotes.
  return "{\n"
         "  \"generated_at\": \"" +
         generated_at(text) +
         "\",\n"
         "  \"state\": " +
         std::string(state) +
         ",\n"
         "  \"terms\": " +
         std::string(terms) +
         ",\n"
         "  \"trust_id\": \"" +
         trust_id +
         "\",\n"
         "  \"trust_name\": \"Family\",\n"
         "  \"trust_type\": \"living\"\n"
         "}";
}

// Returns the document in the reply, in contrast to the file export below: placeholders stay, no
// file appears and no audit entry is written.
TEST_F(TermsExport, TermsJsonAsTextHoldsTheRawTerms) {
  create("grantor", "Ann Grantor", json::object());
  use_small_terms();
  // The reply is a JSON string that itself contains a JSON document, so it is unwrapped once
  // before comparing.
  const json reply = app_.ok("export_terms_json", {{"trustId", trust_}});
  ASSERT_TRUE(reply.is_string());
  const std::string text = reply.get<std::string>();
  // The placeholders stay as written.
  EXPECT_EQ(text, printed_terms(text, trust_, "null",
                                "\"Held by {{GRANTOR_NAME}} under the laws of {{TRUST_STATE}}.\\n\\n"
                                "Signed \\\"in trust\\\"\\tcaf\u00e9.\\n\\n\""));
  EXPECT_EQ(audit("terms_json").size(), 0u);
  EXPECT_TRUE(fs::is_empty(out_));
}

// The same clauses as in the test above, but the file holds the grantor's name and the state where
// the text reply keeps the placeholders.
TEST_F(TermsExport, TermsJsonFileHoldsTheFilledTerms) {
  create("grantor", "Ann Grantor", json::object());
  use_small_terms();
  // The state shows up twice in the result: as the "state" value and inside the first clause.
  app_.ok("update_trust", {{"id", trust_}, {"state", "CA"}});
  const auto path = out_ / "terms.json";
  // Spaces after a JSON document are valid, so a parser would not notice leftovers of the old
  // file; the comparison of the whole text does.
  testing::write_bytes(path, std::string(100000, ' '));
  EXPECT_EQ(app_.ok("export_terms_json_to_file", {{"trustId", trust_}, {"outputPath", path.string()}}), path.string());
  const std::string text = testing::read_file_bytes(path);
  EXPECT_EQ(text, printed_terms(text, trust_, "\"CA\"",
                                "\"Held by Ann Grantor under the laws of CA.\\n\\n"
                                "Signed \\\"in trust\\\"\\tcaf\u00e9.\\n\\n\""));
  const json entries = audit("terms_json");
  // The file export is logged once, unlike the export as text.
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0]["action"], "export");
  EXPECT_EQ(entries[0]["details"], "Exported terms JSON: " + path.string());
}

}  // namespace
}  // namespace brindlemar
