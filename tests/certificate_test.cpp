// The certificate of trust: its data helpers, the PDF layout, the plain-text certificate and
// the PDF export as the page calls them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>

#include <fmt/format.h>

#include "documents/certificate_of_trust.h"
#include "encryption/encryption_state.h"
#include "models/timestamp.h"
#include "services/export_service/certificate_data.h"
#include "support/document_tools.h"
#include "support/trust_fixture.h"

using nlohmann::json;
using ::testing::HasSubstr;
using ::testing::Not;

namespace brindlemar {
namespace {

namespace fs = std::filesystem;

const std::string kNoParty(21, '_');

// power_texts swaps an exact catalogue id for its sentence and passes other strings through
// unchanged, so case and a leading blank matter: "INVEST_ASSETS" and " tax_matters" come back as
// they went in, and an empty entry stays in the list instead of being dropped.
TEST(CertificateData, PowerTextsAndMasking) {
  EXPECT_EQ(power_texts({"invest_assets", "INVEST_ASSETS", " tax_matters", ""}),
            (std::vector<std::string>{"Invest trust assets", "INVEST_ASSETS", " tax_matters", ""}));
  EXPECT_EQ(power_texts({"buy_sell_property", "manage_accounts", "borrow_money", "make_distributions", "tax_matters"}),
            (std::vector<std::string>{
                "Buy, sell, convey, pledge, mortgage, lease, or transfer title to real or personal property",
                "Open, maintain, and close accounts at financial institutions",
                "Borrow money and pledge trust property as security", "Make distributions to beneficiaries",
                "Handle tax matters"}));
  EXPECT_TRUE(power_texts({}).empty());

  const std::pair<std::string, std::string> masks[] = {
      {"", "****"},
      {"1234", "****"},
      {"12345", "*****2345"},
      {"12-3456789", "*****6789"},
      {"1\u00e9\u00e9\u00e9\u00e9", "*****\u00e9\u00e9\u00e9\u00e9"},
      {"\u00e9\u00e9\u00e9\u00e9", "****"},
  };
  for (const auto& [tax_id, masked] : masks) EXPECT_EQ(mask_tax_id(tax_id), masked) << tax_id;
}

// Takes rows from the database through the readers, the role filters and the line formatters. Each
// inserted row differs from a plain one in one respect, such as a NULL name, a zip stored as an
// integer, a missing address or a role in another case.
TEST(CertificateData, RowsFiltersAndLines) {
  sqlite3* conn = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &conn), SQLITE_OK);
  // Columns without types, so a row can hold what a damaged file might.
  ASSERT_EQ(
      sqlite3_exec(conn,
                   "CREATE TABLE trustees (trust_id, name, address, city, state, zip, powers, role);"
                   "INSERT INTO trustees VALUES ('t', 'Ann', '1 Main St', 'Fresno', 'CA', '93701', 'a,b', 'primary');"
                   "INSERT INTO trustees VALUES ('t', NULL, 'x', 'x', 'x', 'x', 'x', 'primary');"
                   "INSERT INTO trustees VALUES ('t', 'Zip', 'x', 'x', 'x', 93701, 'x', 'primary');"
                   "INSERT INTO trustees VALUES ('t', 'Bob', NULL, 'Reno', 'NV', '89501', NULL, 'co_trustee');"
                   "INSERT INTO trustees VALUES ('t', 'Cy', NULL, NULL, NULL, NULL, NULL, 'successor');"
                   "INSERT INTO trustees VALUES ('t', 'Dee', 'x', 'x', 'x', 'x', 'x', 'Primary');"
                   "CREATE TABLE grantors (trust_id, name, address, city, state, zip);"
                   "INSERT INTO grantors VALUES ('t', 'Gus', '9 Elm', 'Napa', 'CA', '94558');"
                   "INSERT INTO grantors VALUES ('t', 'Hal', '', 'Napa', 'CA', '94558');",
                   nullptr, nullptr, nullptr),
      SQLITE_OK);
  // Declared outside the block so that the rows outlive the read results and can be checked after
  // the connection is closed.
  std::vector<TrusteeRow> trustees;
  std::vector<GrantorRow> grantors;
  {
    auto t = read_trustee_rows(conn, "t");
    ASSERT_TRUE(t);
    trustees = std::move(*t);
    auto g = read_grantor_rows(conn, "t");
    ASSERT_TRUE(g);
    grantors = std::move(*g);
  }
  sqlite3_close(conn);

  // Rows keep their insertion order. A NULL name or a zip of the wrong type drops the whole row,
  // while NULL in the other columns, zip included, keeps it: Cy has nothing but a name and a role
  // and is still read.
  std::vector<std::string> names;
  for (const auto& row : trustees) names.push_back(row.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Ann", "Bob", "Cy", "Dee"}));  // NULL name and integer zip skipped
  // A NULL address is read as an empty string, which the formatters below take as no address.
  EXPECT_EQ(trustees[1].address, "");

  // Roles match exactly: "primary" and "co_trustee" count as acting, "successor" goes to the other
  // filter, and Dee with "Primary" is in neither list. Without a street address the line falls
  // back to "Address on file", even though Bob has a city, state and zip.
  EXPECT_EQ(format_trustee_lines(filter_acting_trustees(trustees)),
            (std::vector<std::string>{"Ann - Fresno, CA, 93701 1 Main St", "Bob - Address on file"}));
  // The successor line has no such fallback. With every part empty only the separators between
  // city, state, zip and address remain, hence the commas and the two trailing blanks.
  EXPECT_EQ(format_party_address_lines(filter_successor_trustees(trustees)), (std::vector<std::string>{"Cy - , ,  "}));
  // Grantors have a third layout, with no comma between state and zip, and an empty address cuts
  // the line to the name alone, so Hal's Napa is not printed.
  EXPECT_EQ(format_grantor_lines(grantors), (std::vector<std::string>{"Gus, Napa, CA 94558 9 Elm", "Hal"}));
}

// Only the powers text varies between layouts, so a section that moves from one test to the next
// was moved by the powers. The exact positions checked below hold for these field values; a longer
// one could wrap and shift what follows it.
CertificatePdfData sample_certificate(std::string powers) {
  return {.trust_name = "Family Trust",
          .trust_type = "living",
          .governing_state = "CA",
          .trust_date = "2024-01-15",
          .trustee_name = "Ann",
          .trustee_address = "",
          .successor_name = "None designated",
          .grantor_name = "Gus",
          .grantor_address = "9 Elm",
          .revocability = "Revocable",
          .revoke_holder = "Gus",
          .powers_text = std::move(powers),
          .co_trustee_text = "N/A - Single trustee",
          .tax_id_text = "*****6789",
          .title_text = "Ann, Trustee of the Family Trust dated 2024-01-15",
          .trust_id = "tid",
          .output_path = ""};
}

// Certificates whose every line fits above the bottom margin, by the powers text they carry:
// none, the default sentence (two lines), the six catalogue powers and twelve lines.
std::vector<std::pair<std::string, std::string>> fitting_certificates() {
  // Each word is 30 characters, "Power01" and 23 x. Two with a blank between them make 61, more
  // than the 55 a powers line holds, so every word gets its own line and twelve words make twelve
  // lines.
  std::string twelve;
  for (int i = 1; i <= 12; ++i) twelve += fmt::format("Power{:02}{} ", i, std::string(23, 'x'));
  // The names and the order of these entries go into the text compared with the fixture file, so
  // renaming, adding or moving one changes the expected bytes too.
  return {
      {"no powers", ""},
      {"default sentence", "Power to conduct financial transactions on behalf of the trust"},
      {"six catalogue powers",
       "Buy, sell, convey, pledge, mortgage, lease, or transfer title to real or personal property; Open, maintain, "
       "and close accounts at financial institutions; Borrow money and pledge trust property as security; Make "
       "distributions to beneficiaries; Invest trust assets; Handle tax matters"},
      {"twelve lines", twelve},
  };
}

// Every line a layout drew, one a row ("page font size x y text"), after its pages' layers.
std::string drawn_lines(const testing::RecordingCanvas& canvas) {
  // The canvas records only layers added after the first page, so the first page's "Layer 1" is
  // written here by hand.
  std::string out = "layers: Layer 1";
  for (const auto& layer : canvas.added_layers) out += ", " + layer;
  out += "\n";
  for (const auto& line : canvas.lines)
    out += fmt::format("{} {} {:g} {:g} {:g} {}\n", line.page, line.font == PdfFont::Bold ? "bold" : "regular",
                       line.size, line.x, line.y, line.text);
  return out;
}

// Each certificate is drawn on a fresh canvas, so its pages and layers start from the first again.
// The issue date is passed in as a constant, which keeps the result the same whatever day the test
// runs.
std::string fitting_layouts() {
  std::string out;
  for (const auto& [name, powers] : fitting_certificates()) {
    testing::RecordingCanvas canvas;
    lay_out_certificate(sample_certificate(powers), "2026-12-16", canvas);
    out += "== " + name + "\n" + drawn_lines(canvas);
  }
  return out;
}

// The layouts as certificates have always been drawn, line by line (tests/fixtures).
TEST(CertificateLayout, CertificatesThatFitKeepTheirLayout) {
  // The comparison is byte for byte, so number formatting, blanks and line ends count as much as
  // positions. The path starts from the source directory, so the test does not depend on where it
  // is run.
  const auto fixture = fs::path(BRINDLEMAR_SOURCE_DIR) / "tests" / "fixtures" / "certificate_layouts.txt";
  EXPECT_EQ(fitting_layouts(), testing::read_file_bytes(fixture));
}

// Forty powers of eighty characters: three pages of powers and sections.
std::vector<std::string> long_powers() {
  // The number makes each sentence unique, so a lost, repeated or swapped power shows when the
  // text is read back. The sentences must stay free of commas, because the export test at the end
  // stores them as one comma-separated list.
  std::vector<std::string> powers;
  for (int i = 1; i <= 40; ++i)
    powers.push_back(
        fmt::format("Power {} to act for the trust in matters of the real and personal property it holds", i));
  return powers;
}

TEST(CertificateLayout, LongPowersFlowOntoNewPagesAboveTheMargin) {
  const auto powers = long_powers();
  testing::RecordingCanvas canvas;
  lay_out_certificate(sample_certificate(fmt::format("{}", fmt::join(powers, "; "))), "2026-12-16", canvas);

  // The layer names checked next are built from the page count, so they would agree with a layout
  // of too few pages; this check rules that out.
  ASSERT_GE(canvas.page_count(), 3);
  std::vector<std::string> layers;
  for (int page = 2; page <= canvas.page_count(); ++page) layers.push_back(fmt::format("Page {}", page));
  EXPECT_EQ(canvas.added_layers, layers);

  // Every line inside the margins, each below the one before on its page.
  for (std::size_t i = 0; i < canvas.lines.size(); ++i) {
    // Heights are measured from the bottom of the page: 260 is the top line and 30 the lowest
    // allowed. A new page starts again at the top, so the falling order is checked only between
    // neighbours on the same page.
    const auto& line = canvas.lines[i];
    EXPECT_GE(line.y, 30) << line.text;
    EXPECT_LE(line.y, 260) << line.text;
    if (i > 0 && canvas.lines[i - 1].page == line.page) EXPECT_LT(line.y, canvas.lines[i - 1].y) << line.text;
  }

  // The powers read back whole and in order; they start where they always did.
  std::string read_back;
  // Powers lines are picked out by their indent of 23, which no other text may share for this to
  // work. Wrapping breaks between words, so joining the pieces with one blank restores the text; a
  // word cut for its length would come back with a blank inside it.
  for (const auto& line : canvas.lines)
    if (line.x == 23) read_back += (read_back.empty() ? "" : " ") + line.text;
  EXPECT_EQ(read_back, fmt::format("{}", fmt::join(powers, "; ")));
  // The first power is longer than one line, so the first break falls inside it and wrapping it
  // alone gives the same first line as wrapping the whole list.
  EXPECT_EQ(canvas.find(wrap_certificate_text(powers.front()).front()).y, 164);

  // The first page is filled down to the margin; the next line starts the second at its top.
  const auto first_on_two = std::find_if(canvas.lines.begin(), canvas.lines.end(),
                                         [](const testing::DrawnLine& line) { return line.page == 2; });
  // Must stop the test on failure: the lines below dereference the iterator and step back from it.
  ASSERT_NE(first_on_two, canvas.lines.end());
  EXPECT_EQ(first_on_two->x, 23);
  EXPECT_EQ(first_on_two->y, 260);
  // Lines start at 164 and are 5 apart, so the 27th sits at 164 - 26 * 5 = 34. One more would be
  // at 29, below the limit of 30, and so opens the next page.
  EXPECT_EQ(std::prev(first_on_two)->y, 34);

  // Sections 10 and 11 are each whole on one page; the signature lines close the last one.
  EXPECT_EQ(canvas.find("10. TRUST DETAILS").page, canvas.find("Date Issued: 2026-12-16").page);
  EXPECT_EQ(canvas.find("11. NOTARY ACKNOWLEDGMENT").page, canvas.page_count());
  EXPECT_EQ(canvas.lines.back().text, "Printed Name: __________________________");
  EXPECT_EQ(canvas.lines.back().page, canvas.page_count());
}

// The base case for the positions: with no powers lines the heading of section 6 is at 156, and
// each powers line lowers it and what follows by 5. Section 10 starts at 82 here and stays; a
// single powers line would bring it to 77, which is already too low, and it moves to the next
// page.
TEST(CertificateLayout, WithoutPowersSectionTenStaysOnTheFirstPage) {
  testing::RecordingCanvas canvas;
  lay_out_certificate(sample_certificate(""), "2026-12-16", canvas);
  EXPECT_EQ(canvas.page_count(), 2);
  EXPECT_EQ(canvas.find("Gus, 9 Elm").y, 226);
  EXPECT_EQ(canvas.find("Ann").y, 210);
  EXPECT_EQ(canvas.find("Family Trust (the \"Trust\") was established on 2024-01-15 under the laws of CA.").y, 242);
  EXPECT_EQ(canvas.find("6. CO-TRUSTEE AUTHORITY").y, 156);
  const auto& details = canvas.find("10. TRUST DETAILS");
  EXPECT_EQ(details.page, 1);
  EXPECT_EQ(details.y, 82);
  EXPECT_EQ(canvas.find("Date Issued: 2026-12-16").y, 71);
  const auto& notary = canvas.find("11. NOTARY ACKNOWLEDGMENT");
  EXPECT_EQ(notary.page, 2);
  EXPECT_EQ(notary.y, 260);
  EXPECT_EQ(canvas.find("Trustee Signature: _____________________  Date: _______").y, 222);
  EXPECT_EQ(canvas.find("Printed Name: __________________________").y, 216);
  // The confirmation: four lines of 9 pt, 4 mm apart.
  std::vector<float> confirmation;
  // The height limit leaves out the other 9 pt lines further down the page, from section 10 on.
  for (const auto& line : canvas.lines)
    if (line.size == 9 && line.page == 1 && line.y > 80) confirmation.push_back(line.y);
  EXPECT_EQ(confirmation, (std::vector<float>{102, 98, 94, 90}));
}

// Each break point names its own page: the second page is "Page 3" when section 10 fits on the
// first, "Page 2" when the powers push it over.
TEST(CertificatePdf, EachPageIsALayerNamedByItsBreakPoint) {
  testing::TempDir dir;
  // The smallest pair that shows both break points: no powers line keeps section 10 on the first
  // page, and one line pushes it over. Both give two pages, so only the layer name tells the
  // breaks apart.
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {"", {"Layer 1", "Page 3"}},
      {"Invest trust assets", {"Layer 1", "Page 2"}},
  };
  for (const auto& [powers, layers] : cases) {
    auto bytes = build_certificate_pdf(sample_certificate(powers), "2026-12-16");
    ASSERT_TRUE(bytes) << bytes.error();
    // Both cases write to the same path, so the checks must run before the next round replaces the
    // file.
    const auto path = dir.path() / "certificate.pdf";
    testing::write_bytes(path, *bytes);
    EXPECT_TRUE(testing::qpdf_checks(path)) << powers;
    EXPECT_EQ(testing::pdf_layers(path), layers) << powers;
    testing::RecordingCanvas canvas;
    lay_out_certificate(sample_certificate(powers), "2026-12-16", canvas);
    // Ties the real PDF to the recording canvas used by the layout tests. The first layer is
    // skipped because the canvas does not record it.
    EXPECT_EQ(canvas.added_layers, std::vector<std::string>(layers.begin() + 1, layers.end())) << powers;
  }
}

TEST(CertificateLayout, PowersPushSectionTenToTheSecondPage) {
  const std::string six =
      "Buy, sell, convey, pledge, mortgage, lease, or transfer title to real or personal property; Open, maintain, "
      "and close accounts at financial institutions; Borrow money and pledge trust property as security; Make "
      "distributions to beneficiaries; Invest trust assets; Handle tax matters";
  testing::RecordingCanvas canvas;
  lay_out_certificate(sample_certificate(six), "2026-12-16", canvas);
  std::vector<float> power_lines;
  for (const auto& line : canvas.lines)
    if (line.x == 23) power_lines.push_back(line.y);
  // The text wraps to six lines, from 164 down to 164 - 5 * 5 = 139.
  EXPECT_EQ(power_lines, (std::vector<float>{164, 159, 154, 149, 144, 139}));
  // Six lines at 5 each lower the heading from 156, its place without powers, to 126.
  EXPECT_EQ(canvas.find("6. CO-TRUSTEE AUTHORITY").y, 126);
  EXPECT_EQ(canvas.page_count(), 2);
  EXPECT_EQ(canvas.find("10. TRUST DETAILS").page, 2);
  EXPECT_EQ(canvas.find("10. TRUST DETAILS").y, 260);
  // Section 11 follows section 10 on the same page instead of opening its own. Its inner spacing
  // is unchanged: the printed name is 44 below the heading, 234 to 190 here and 260 to 216 without
  // powers.
  EXPECT_EQ(canvas.find("11. NOTARY ACKNOWLEDGMENT").y, 234);
  EXPECT_EQ(canvas.find("Printed Name: __________________________").y, 190);

  // A word wider than the line is cut at 55 bytes; the next words follow its last piece.
  testing::RecordingCanvas alone;
  // The 60 letters split into 55 and 5, and the remaining five share their line with the words
  // after them.
  lay_out_certificate(sample_certificate(std::string(60, 'w') + " next words"), "2026-12-16", alone);
  EXPECT_EQ(alone.find(std::string(55, 'w')).y, 164);
  EXPECT_EQ(alone.find("wwwww next words").y, 159);
}

class CertificateExport : public testing::TrustFixture {
 public:
  // The encryption state lives outside the fixture, so it is cleared before the base class sets up
  // and again after each test; otherwise a key unlocked in one test could carry over into the
  // next.
  void SetUp() override {
    reset_encryption_state();
    TrustFixture::SetUp();
  }
  void TearDown() override {
    // Runs even when a test stopped at a failed assertion, so a test that turned reveal on cannot
    // leave it on. The command goes through the app, which must still be usable at this point.
    app_.ok("set_export_reveal", {{"reveal", false}});
    reset_encryption_state();
  }
  // The passphrase has to be set before it can unlock. A failed ASSERT leaves only this helper,
  // not the test that called it, so the test goes on and later checks fail as well.
  void unlock() {
    app_.ok("set_passphrase", {{"passphrase", "Correct horse 42!"}});
    ASSERT_EQ(app_.ok("unlock_app", {{"passphrase", "Correct horse 42!"}})["success"], true);
  }
  // Builds the whole certificate from 14 values; slots[0] fills {1} and slots[13] fills {14}, so a
  // caller must pass all of them. Comparing the full text also catches a change in the fixed
  // wording or the blank lines.
  std::string expected_text(const std::vector<std::string>& slots) {
    std::string text =
        "CERTIFICATE OF TRUST\n\n1. TRUST NAME AND DATE\n   {1} (the \"Trust\") was established on {2} under the laws "
        "of {3}.\n\n2. SETTLOR/GRANTOR\n   {4}\n\n3. CURRENTLY ACTING TRUSTEE(S)\n   {5}\n\n   Successor Trustee: "
        "{6}\n\n4. REVOCABILITY\n   This is a {7} trust.\n   Person(s) holding power to revoke: {8}\n\n5. TRUSTEE "
        "POWERS (relevant to this transaction)\n   \u2022 {9}\n\n6. CO-TRUSTEE AUTHORITY\n   {10}\n\n7. TAX "
        "IDENTIFICATION NUMBER\n   {11}\n\n8. MANNER OF TAKING TITLE\n   {12}\n\n9. CONFIRMATION\n   The undersigned "
        "certifies that the Trust is in full force and has not been\n   revoked, modified, or amended in any manner "
        "that would cause the\n   representations in this Certificate to be incorrect.\n\n10. TRUST DETAILS\n    "
        "Trust ID: {13}\n    Date Issued: {14}\n\n11. NOTARY ACKNOWLEDGMENT\n\n    State of _______, County of "
        "_______\n    Subscribed and sworn to before me this ___ day of __________, 20__\n\n    Notary Public: "
        "________________________\n    My Commission Expires: ________________\n\n    Trustee Signature: "
        "_____________________  Date: _______\n    Printed Name: __________________________\n";
    for (int i = 14; i >= 1; --i) {
      // The closing brace is part of the marker, so {1} cannot match the start of {10} to {14}.
      const std::string slot = "{" + std::to_string(i) + "}";
      text.replace(text.find(slot), slot.size(), slots[i - 1]);
    }
    return text;
  }
  fs::path out(const char* name) { return app_.dir() / name; }
};

TEST_F(CertificateExport, PlainTextCertificates) {
  // The first ten characters of an RFC 3339 time are the date, as in "2024-01-15".
  const std::string today = now_rfc3339().substr(0, 10);
  const std::string default_powers = "Power to conduct financial transactions on behalf of the trust";
  // A revocable trust with nobody yet.
  EXPECT_EQ(app_.ok("generate_certificate", {{"trustId", trust_}}),
            expected_text({"Family", "N/A", "N/A", "N/A", "N/A", "None designated", "Revocable", "", default_powers,
                           "N/A - Single trustee", "N/A", "Family dated N/A", trust_, today}));

  app_.ok("update_trust", {{"id", trust_}, {"state", "CA"}, {"effectiveDate", "2024-01-15"}});
  create("grantor", "Gus", {{"address", "9 Elm"}, {"city", "Napa"}, {"state", "CA"}, {"zip", "94558"}});
  create("grantor", "Hal", {{"city", "Napa"}});
  create("trustee", "Ann",
         {{"role", "primary"},
          {"address", "1 Main"},
          {"city", "Fresno"},
          {"state", "CA"},
          {"zip", "93701"},
          {"powers", "manage_accounts, tax_matters"}});
  create("trustee", "Bob", {{"role", "co_trustee"}, {"city", "Reno"}});
  create("trustee", "Cy", {{"role", "successor"}});
  app_.ok("set_trust_tax_id", {{"trustId", trust_}, {"taxId", "12-3456789"}});
  // Each address part is masked by itself: "Napa" and "CA" have four characters or fewer and give
  // "****", "94558" gives "*****4558" and "9 Elm" gives "***** Elm". Empty parts stay empty, as in
  // Cy's line. The co-trustee count covers Bob alone, and the title names only Ann. The blank
  // after the comma in Ann's powers is gone before the lookup, which would not match "
  // tax_matters".
  const std::vector<std::string> filled = {
      "Family",
      "2024-01-15",
      "CA",
      "Gus, ****, **** *****4558 ***** Elm\nHal",
      "Ann - *****esno, ****, *****3701 *****Main\nBob - Address on file",
      "Cy - , ,  ",
      "Revocable",
      "Gus, Hal",
      "Open, maintain, and close accounts at financial institutions\n   \u2022 Handle tax matters",
      "Any one (1) of the 1 co-trustee(s) may act independently to exercise the powers of the trustee.",
      "*****6789",
      "Ann, Trustee of the Family dated 2024-01-15",
      trust_,
      today};
  app_.ok("set_export_reveal", {{"reveal", true}});  // never shows the tax identifier or the addresses in full
  EXPECT_EQ(app_.ok("generate_certificate", {{"trustId", trust_}}), expected_text(filled));

  auto selected = filled;
  // Index 8 is slot {9}. A selection replaces the stored powers instead of adding to them; it
  // keeps its order and repeats, and words outside the catalogue are printed as given. Later
  // bullets carry their own indent because the template indents only the first.
  selected[8] = "Invest trust assets\n   \u2022 own words\n   \u2022 Invest trust assets";
  EXPECT_EQ(app_.ok("generate_certificate",
                    {{"trustId", trust_}, {"selectedPowers", {"invest_assets", "own words", "invest_assets"}}}),
            expected_text(selected));
  // An empty selection differs from none at all: it gives the default sentence, not Ann's stored
  // powers.
  selected[8] = default_powers;
  EXPECT_EQ(app_.ok("generate_certificate", {{"trustId", trust_}, {"selectedPowers", json::array()}}),
            expected_text(selected));

  // An irrevocable trust with its own manner of taking title.
  sql("UPDATE trusts SET type = 'Living', trust_settings = ?1 WHERE id = ?2",
      {R"({"title_format":"Held in trust","tax_id":"123"})", trust_});
  // The update replaces the whole settings value, so the tax identifier set earlier is gone and
  // "123", being under five characters, is masked completely. The title from the settings takes
  // the place of the built one, and the holder of the power to revoke becomes "N/A" although both
  // grantors remain.
  auto irrevocable = filled;
  irrevocable[6] = "Irrevocable";
  irrevocable[7] = "N/A";
  irrevocable[10] = "****";
  irrevocable[11] = "Held in trust";
  EXPECT_EQ(app_.ok("generate_certificate", {{"trustId", trust_}}), expected_text(irrevocable));

  // One entry for each of the five certificates generated above, filed under the trust's id.
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_logs WHERE action = 'create' AND entity_type = 'certificate' AND "
                  "details = 'Generated enhanced certificate of trust' AND entity_id = ?1",
                  trust_),
            5);
  EXPECT_EQ(app_.error("generate_certificate", {{"trustId", "nope"}}), "Query returned no rows");
  EXPECT_THAT(app_.error("generate_certificate", {{"trustId", trust_}, {"selectedPowers", {1}}}),
              HasSubstr("a string"));
}

// Exports the same trust twice, masked and then revealed. The second export also selects powers,
// so the two files differ in where section 10 lands as well.
TEST_F(CertificateExport, ShortPdfHasTwoPagesAndMasksUnlessRevealed) {
  unlock();
  create("grantor", "Gus", {{"address", "9 Elm"}});
  create("trustee", "Ann", {{"role", "primary"}, {"address", "1 Main"}});
  app_.ok("set_trust_tax_id", {{"trustId", trust_}, {"taxId", "12-3456789"}});

  const auto masked = out("masked.pdf");
  // The command answers with the path it was given.
  EXPECT_EQ(app_.ok("export_certificate_pdf", {{"trustId", trust_}, {"outputPath", masked.string()}}), masked.string());
  EXPECT_TRUE(testing::qpdf_checks(masked));
  EXPECT_EQ(testing::pdf_info(masked, "Pages"), "2");  // no powers stored: the notary on page 2
  EXPECT_EQ(testing::pdf_info(masked, "Title"), "Family - Certificate of Trust");
  const std::string page1 = testing::pdf_text(masked, 1);
  EXPECT_THAT(page1, HasSubstr("*****6789"));
  EXPECT_THAT(page1, Not(HasSubstr("12-3456789")));
  EXPECT_THAT(page1, HasSubstr("Gus, ***** Elm"));  // the stored ciphertext, decrypted and masked
  EXPECT_THAT(page1, HasSubstr("Ann - *****Main"));
  // Section 10 on page 1 shows that the powers text was empty: the PDF does not fill in the
  // default sentence that the plain-text certificate uses, which would have pushed the section
  // over.
  EXPECT_THAT(page1, HasSubstr("10. TRUST DETAILS"));
  EXPECT_THAT(testing::pdf_text(masked, 2), HasSubstr("11. NOTARY ACKNOWLEDGMENT"));

  // Reveal applies to the PDF, unlike the plain-text certificate, which stays masked with it on.
  app_.ok("set_export_reveal", {{"reveal", true}});
  const auto revealed = out("revealed.pdf");
  app_.ok("export_certificate_pdf",
          {{"trustId", trust_}, {"outputPath", revealed.string()}, {"selectedPowers", {"tax_matters", "custom"}}});
  EXPECT_EQ(testing::pdf_info(revealed, "Pages"), "2");
  const std::string text = testing::pdf_text(revealed, 1);
  // The PDF joins the powers with "; " on running lines, where the plain text gives each its own
  // bullet. Addresses and the tax identifier now appear in full.
  for (const char* expected :
       {"CERTIFICATE OF TRUST", "Gus, 9 Elm", "Ann - 1 Main", "Successor Trustee: None designated",
        "This is a Revocable trust.", "Person(s) holding power to revoke: Gus", "Handle tax matters; custom",
        "N/A - Single trustee", "12-3456789", "Ann, Trustee of the Family dated N/A"})
    EXPECT_THAT(text, HasSubstr(expected));
  // The single line of powers is enough to move section 10 to page 2, so the count stays at two
  // pages.
  EXPECT_THAT(text, Not(HasSubstr("10. TRUST DETAILS")));
  EXPECT_THAT(testing::pdf_text(revealed, 2), HasSubstr("Trust ID: " + trust_));

  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_logs WHERE action = 'export' AND entity_type = 'certificate_pdf'"), 2);
  // The audit entry names the file written, so the path tells the two exports apart.
  EXPECT_EQ(
      count("SELECT COUNT(*) FROM audit_logs WHERE details = ?1", "Exported certificate PDF: " + revealed.string()), 1);
}

// Covers three ways to fail: a directory that does not exist, an unknown trust and a selection
// that holds a number. The file check and the audit count must come before the last export, which
// succeeds and writes to the same c.pdf.
TEST_F(CertificateExport, PdfFailuresWriteNoFileAndNoAuditEntry) {
  const auto missing = out("missing") / "c.pdf";
  EXPECT_EQ(app_.error("export_certificate_pdf", {{"trustId", trust_}, {"outputPath", missing.string()}}),
            "No such file or directory (os error 2)");
  EXPECT_EQ(app_.error("export_certificate_pdf", {{"trustId", "nope"}, {"outputPath", out("c.pdf").string()}}),
            "Query returned no rows");
  EXPECT_FALSE(fs::exists(out("c.pdf")));
  EXPECT_THAT(app_.error("export_certificate_pdf",
                         {{"trustId", trust_}, {"outputPath", out("c.pdf").string()}, {"selectedPowers", {1}}}),
              HasSubstr("a string"));
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_logs WHERE entity_type = 'certificate_pdf'"), 0);
  // A null selection is no selection.
  app_.ok("export_certificate_pdf",
          {{"trustId", trust_}, {"outputPath", out("c.pdf").string()}, {"selectedPowers", nullptr}});
  // Two pages and no error: null is taken like an absent argument, not refused like the number
  // above.
  EXPECT_EQ(testing::pdf_info(out("c.pdf"), "Pages"), "2");
}

// The acting trustee's stored powers are free text: forty of them run over three pages, each
// page a layer named by its place, and every power and section is on a page.
TEST_F(CertificateExport, PdfWithManyStoredPowersPrintsEveryLineOnAPage) {
  const auto powers = long_powers();
  // Stored with ", " and expected back with "; ", so the text passes through the split into single
  // powers and the join for the PDF, not straight from the column to the page.
  create("trustee", "Ann", {{"role", "primary"}, {"powers", fmt::format("{}", fmt::join(powers, ", "))}});
  const auto path = out("long.pdf");
  EXPECT_EQ(app_.ok("export_certificate_pdf", {{"trustId", trust_}, {"outputPath", path.string()}}), path.string());

  EXPECT_TRUE(testing::qpdf_checks(path));
  const std::vector<std::string> layers = {"Layer 1", "Page 2", "Page 3"};
  EXPECT_EQ(testing::pdf_layers(path), layers);
  EXPECT_EQ(testing::pdf_info(path, "Pages"), "3");
  // The text reader skips what lies outside a page's box, so whatever it reads is on a page.
  const std::string text = std::regex_replace(testing::pdf_text(path), std::regex(R"(\s+)"), " ");
  EXPECT_THAT(text, HasSubstr(fmt::format("{}", fmt::join(powers, "; "))));
  for (const char* expected :
       {"1. TRUST NAME AND DATE", "2. SETTLOR/GRANTOR", "3. CURRENTLY ACTING TRUSTEE(S)", "4. REVOCABILITY",
        "5. TRUSTEE POWERS", "6. CO-TRUSTEE AUTHORITY N/A - Single trustee", "7. TAX IDENTIFICATION NUMBER N/A",
        "8. MANNER OF TAKING TITLE Ann, Trustee of the Family dated N/A", "9. CONFIRMATION The undersigned",
        "to be incorrect.", "10. TRUST DETAILS Trust ID: ", "11. NOTARY ACKNOWLEDGMENT",
        "Trustee Signature: _____________________ Date: _______ Printed Name: __________________________"})
    EXPECT_THAT(text, HasSubstr(expected));
}

}  // namespace
}  // namespace brindlemar
