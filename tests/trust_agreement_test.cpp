/*
 * Checks how a trust agreement becomes a document, from single lines up to finished files. Heading
 * detection, line wrapping, schedule titles and asset lines are tested as plain functions first.
 * The page layout is then drawn onto a RecordingCanvas, whose recorded lines give the page, font,
 * size and position of each text without a PDF being made. The expected heights are millimetres
 * that fall as the page fills and restart at 260 on a new page, so a change to one step of the
 * layout moves the numbers of what follows it. Last, whole PDF and DOCX files are built, written
 * to a temporary directory and read back.
 */
#include "documents/trust_agreement.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "documents/pdf_writer.h"
#include "support/document_tools.h"
#include "support/test_db.h"

namespace brindlemar {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testing::RecordingCanvas;

// Two ways to be a heading are covered: ending in a colon at whatever length, or being short and
// unchanged by upper-casing. That is why "1." and "2.1", which have no letters to change, count as
// headings, and why the 66-character title becomes one only once a colon is added.
TEST(TermsHeading, UpperCaseShortLinesAndColonEndings) {
  const std::string long_title = "ARTICLE I - DEFINITIONS AND INTERPRETATION OF THIS TRUST AGREEMENT";
  struct Case {
    std::string line;
    bool heading;
  };
  // The last two rows fix the length limit: 49 characters still make a heading, 50 do not. The row
  // with leading blanks shows that indentation does not prevent one.
  const Case cases[] = {
      {"ARTICLE I", true},
      {long_title, false},
      {long_title + ":", true},
      {"1.", true},
      {"2.1", true},
      {"  ARTICLE II", true},
      {"Article I", false},
      {"\u00c9TAT \u00c0 PART", true},  // upper-case letters outside ASCII
      {"\u00e9TAT", false},
      {"STRA\u00dfE", false},  // its full upper-case form is "STRASSE"
      {std::string(49, 'X'), true},
      {std::string(50, 'X'), false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_terms_heading(c.line), c.heading) << c.line;
}

// The limit counts bytes of UTF-8, and the space that joins two words counts too: 39 + 1 + 40 is
// 80 and fits, 39 + 1 + 41 is 81 and is split.
TEST(TermsWrap, PiecesOfAtMostEightyBytes) {
  const std::string a39(39, 'a'), b40(40, 'b'), b41(41, 'b'), w80(80, 'w'), w85(85, 'w');
  std::string e41, euro27;  // 82 bytes of two-byte characters, 81 bytes of three-byte ones
  for (int i = 0; i < 41; ++i) e41 += "\u00e9";
  for (int i = 0; i < 27; ++i) euro27 += "\u20ac";
  struct Case {
    std::string line;
    std::vector<std::string> pieces;
  };
  // In the "x ... y" row the long word does not fit after "x", so "x" is closed as its own piece;
  // the five bytes left after the cut then stay open and take " y". A cut backs up to a whole
  // character: 80 bytes hold 40 two-byte characters exactly, but only 26 three-byte ones, which is
  // 78 bytes. Tabs and no-break spaces separate words just as spaces do, and a run of them shrinks
  // to one space.
  const Case cases[] = {
      {a39 + " " + b40, {a39 + " " + b40}},  // 79 bytes of words share a piece of 80
      {a39 + " " + b41, {a39, b41}},         // 80 bytes of words do not
      {w80, {w80}},                          // a word as wide as the line stands alone
      {w85, {w80, "wwwww"}},                 // a wider one is cut at the width
      {"x " + w85 + " y", {"x", w80, "wwwww y"}},
      {e41, {e41.substr(0, 80), "\u00e9"}},  // never inside a character
      {euro27, {euro27.substr(0, 78), "\u20ac"}},
      {"  lead\t and\u00a0\u00a0runs  ", {"lead and runs"}},
      {"", {""}},
      {"\u3000", {"\u3000"}},  // no words: the line itself
  };
  for (const auto& c : cases) EXPECT_EQ(wrap_terms_line(c.line), c.pieces) << c.line;
}

TEST(AssetSchedules, TitlesAndLines) {
  EXPECT_EQ(asset_schedule_title("real_estate"), "SCHEDULE A - REAL PROPERTY");
  for (const char* type : {"bank_account", "investment", "insurance"})
    EXPECT_EQ(asset_schedule_title(type), "SCHEDULE B - FINANCIAL ACCOUNTS") << type;
  for (const char* type : {"personal_property", "vehicle"})
    EXPECT_EQ(asset_schedule_title(type), "SCHEDULE C - PERSONAL PROPERTY") << type;
  EXPECT_EQ(asset_schedule_title("business_interest"), "SCHEDULE D - BUSINESS INTERESTS");
  // The type must match exactly, so a different case, an unknown type and an empty one all land in
  // the last schedule.
  for (const char* type : {"Real_Estate", "boat", ""})
    EXPECT_EQ(asset_schedule_title(type), "SCHEDULE E - OTHER ASSETS") << type;

  // Values are whole cents, so 150 prints as $1.50 and 1 as $0.01. A negative amount carries its
  // sign after the dollar sign. The two spaces before the dash are part of the format: the name is
  // followed by one space even when there is no value, as "Piano " shows.
  EXPECT_EQ(asset_line({.value = 150, .name = "House"}), "House  - $1.50");
  EXPECT_EQ(asset_line({.value = 1, .name = "Coin"}), "Coin  - $0.01");
  EXPECT_EQ(asset_line({.value = -250000, .name = "Loan"}), "Loan  - $-2500.00");
  EXPECT_EQ(asset_line({.name = "Piano"}), "Piano ");
}

TrustAgreement sample_agreement(std::string terms) {
  // The fields not named here keep their defaults, and the tests that need assets or documents set
  // them afterwards. The fixed generation date makes the footer text predictable.
  return {.trust_name = "Family Trust",
          .state = "CA",
          .trust_type = "living",
          .effective_date = "2024-01-15",
          .terms = std::move(terms),
          .generated_on = "2026-12-16"};
}

TEST(TrustAgreementPdfLayout, TitleBlockWithAndWithoutDate) {
  RecordingCanvas with_date;
  // With a date the steps down from 260 are 8, 6, 4 and 8 to the rule, then 10 to the first line
  // of the terms.
  lay_out_trust_agreement(sample_agreement("First line"), with_date);
  const auto& name = with_date.find("Family Trust");
  EXPECT_EQ(name.font, PdfFont::Bold);
  EXPECT_EQ(name.size, 18);
  EXPECT_EQ(name.y, 260);
  EXPECT_EQ(with_date.find("TRUST AGREEMENT").y, 252);
  EXPECT_EQ(with_date.find("A living Trust governed by the laws of CA").y, 246);
  EXPECT_EQ(with_date.find("Effective Date: 2024-01-15").y, 242);
  EXPECT_EQ(with_date.find(std::string(kRuleText)).y, 234);
  EXPECT_EQ(with_date.find("First line").y, 224);

  auto doc = sample_agreement("First line");
  // An empty date drops its line and the 8 mm below it, so the rule moves up from 234 to 242 and
  // the body from 224 to 232.
  doc.effective_date.clear();
  doc.state = "Unknown";
  RecordingCanvas without_date;
  lay_out_trust_agreement(doc, without_date);
  EXPECT_EQ(without_date.find("A living Trust governed by the laws of Unknown").y, 246);
  EXPECT_EQ(without_date.find(std::string(kRuleText)).y, 242);
  EXPECT_EQ(without_date.find("First line").y, 232);
  EXPECT_EQ(without_date.lines.size(), 7u);  // four title lines, the body line, the footer pair
}

TEST(TrustAgreementPdfLayout, PageBreaksAndTheFooterOnTheLastPageOnly) {
  // From y 224: 38 text lines bring y to 34; the heading at 34 leaves 28, so the next text line
  // starts page 2 at 260.
  std::string terms;
  // Each text line takes 5 mm, so 38 of them use 190 of the 224; the heading after them takes 6.
  for (int i = 0; i < 38; ++i) terms += "line " + std::to_string(i) + "\n";
  terms += "ARTICLE II\nafter the heading\n";
  RecordingCanvas canvas;
  lay_out_trust_agreement(sample_agreement(terms), canvas);
  const auto& heading = canvas.find("ARTICLE II");
  EXPECT_EQ(heading.page, 1);
  EXPECT_EQ(heading.y, 34);
  EXPECT_EQ(heading.font, PdfFont::Bold);
  EXPECT_EQ(heading.size, 12);
  const auto& after = canvas.find("after the heading");
  EXPECT_EQ(after.page, 2);
  EXPECT_EQ(after.y, 260);

  // Blank lines lower y below 30 without a page; the next text line opens one.
  RecordingCanvas blanks;
  std::string spaced = "top\n";
  // A line of blanks draws nothing but still uses up height, which is how y can sink under the
  // limit without a page being opened.
  for (int i = 0; i < 45; ++i) spaced += "  \n";
  spaced += "bottom\n\n";
  lay_out_trust_agreement(sample_agreement(spaced), blanks);
  EXPECT_EQ(blanks.find("bottom").page, 2);
  EXPECT_EQ(blanks.find("bottom").y, 260);

  std::string long_terms;
  // At 5 mm a line the first page holds 39 lines, from 224 down to 34, and the second at most 47,
  // from 260 down to 30, so 90 lines must reach a third page.
  for (int i = 0; i < 90; ++i) long_terms += "clause text " + std::to_string(i) + "\n";
  RecordingCanvas three;
  lay_out_trust_agreement(sample_agreement(long_terms), three);
  ASSERT_EQ(three.page_count(), 3);
  // Only pages opened during the layout are recorded here; the first page is there from the start,
  // so "Page 1" is absent.
  EXPECT_EQ(three.added_layers, (std::vector<std::string>{"Page 2", "Page 3"}));
  const auto& footer = three.find("Page 3 of 3");
  EXPECT_EQ(footer.page, 3);
  EXPECT_EQ(footer.x, 170);
  EXPECT_EQ(footer.y, 15);
  EXPECT_EQ(footer.size, 8);
  EXPECT_EQ(three.find("Generated by Brindlemar - 2026-12-16").page, 3);
  // The total number of pages is known only once the terms and schedules have been laid out, and
  // the earlier pages carry no page number at all. The clause lines avoid the word "Page ", so a
  // match on page 1 or 2 could only be a footer.
  for (const auto& line : three.lines) {
    if (line.page < 3) {
      EXPECT_THAT(line.text, Not(HasSubstr("Page "))) << line.page;
    }
  }
}

TEST(TrustAgreementPdfLayout, HeadingAtThirtyOneLeavesTwentyFive) {
  // Three headings (6 mm each) and 35 text lines (5 mm each) from 224 leave y at 31.
  std::string terms = "A\nB\nC\n";                                           // three headings: 224, 218, 212 -> y 206
  for (int i = 0; i < 35; ++i) terms += "text " + std::to_string(i) + "\n";  // 206 .. 36 -> y 31
  // At 31 there is still room for the heading, so it stays on page 1 even though its text moves to
  // page 2: a heading is not kept together with the line after it.
  terms += "FINAL HEADING\nnext text\n";
  RecordingCanvas canvas;
  lay_out_trust_agreement(sample_agreement(terms), canvas);
  EXPECT_EQ(canvas.find("FINAL HEADING").y, 31);
  EXPECT_EQ(canvas.find("FINAL HEADING").page, 1);
  EXPECT_EQ(canvas.find("next text").page, 2);
  EXPECT_EQ(canvas.find("next text").y, 260);
}

TEST(TrustAgreementPdfLayout, SchedulesAndExhibit) {
  auto doc = sample_agreement("");
  doc.include_assets = true;
  doc.include_documents = true;
  // The boat comes first in the list but last in the drawing, because assets are grouped by
  // schedule and the schedules run in letter order; inside one schedule the given order stays.
  // Schedules C and D have no assets and get no heading. The last asset has an empty institution,
  // which must draw no line, just like a missing one.
  doc.assets = {{.value = 150, .name = "Boat", .type = "boat", .account_number = "", .institution = std::nullopt},
                {.value = std::nullopt, .name = "House", .type = "real_estate"},
                {.value = 10000,
                 .name = "Savings",
                 .type = "bank_account",
                 .account_number = "12345678",
                 .institution = "Example Bank"},
                {.value = 5, .name = "Empty bank", .type = "bank_account", .institution = ""}};
  doc.documents = {{"Deed", "deed"}};
  RecordingCanvas canvas;
  lay_out_trust_agreement(doc, canvas);
  // Empty terms: the rule at 234, then 224 - 15 for the section's rule.
  std::vector<std::pair<std::string, float>> expected = {
      {std::string(kRuleText), 209},  // the schedules' rule (the title rule came first at 234)
      {"SCHEDULE A - REAL PROPERTY", 199},
      {"House ", 194},
      {"SCHEDULE B - FINANCIAL ACCOUNTS", 184},
      {"Savings  - $100.00", 179},
      {"    Institution: Example Bank", 176},
      {"    Account: 12345678", 173},
      {"Empty bank  - $0.05", 168},
      {"SCHEDULE E - OTHER ASSETS", 158},
      {"Boat  - $1.50", 153},
      {"EXHIBIT - TRUST DOCUMENTS", 118},
      {"Deed (deed)", 113},
  };
  // Collects what was drawn after the title block. Three rules share one text: the first ends the
  // title block, the second opens the schedules and is kept because nothing has been collected
  // yet, and the third, for the exhibit, is left out and checked by position instead.
  std::vector<std::pair<std::string, float>> drawn;
  bool after_title_rule = false;
  for (const auto& line : canvas.lines) {
    if (line.text == kRuleText && !after_title_rule) {
      after_title_rule = true;
      continue;
    }
    // Both footer lines sit at 15, so the height alone is enough to leave them out.
    if (!after_title_rule || line.y == 15) continue;
    if (line.text == kRuleText && !drawn.empty()) continue;  // the exhibit's rule, checked below
    drawn.emplace_back(line.text, line.y);
  }
  EXPECT_EQ(drawn, expected);
  EXPECT_EQ(canvas.find("    Account: 12345678").size, 9);
  EXPECT_EQ(canvas.find("Savings  - $100.00").x, 25);
  // Counted from the end, the last five lines are the exhibit's rule, its heading, the deed and
  // the footer pair.
  EXPECT_EQ(canvas.lines[canvas.lines.size() - 5].y, 128);  // the exhibit's rule: 143 - 15

  // Asked for, but nothing to list: no rule and no heading.
  auto bare = sample_agreement("");
  bare.include_assets = true;
  bare.include_documents = true;
  RecordingCanvas none;
  lay_out_trust_agreement(bare, none);
  // Here the seven are five title lines, the date among them, and the footer pair; empty terms
  // draw no body line.
  EXPECT_EQ(none.lines.size(), 7u);
}

TEST(TrustAgreementPdf, ReadsBackWithTitleTextAndLatinForms) {
  testing::TempDir dir;
  // The Polish, Cyrillic and Chinese names are outside the font's encoding and must read back in
  // Latin letters, while the accent, dash, curly apostrophe and euro sign are inside it and must
  // survive unchanged.
  auto doc = sample_agreement(
      "ARTICLE I\n"
      "The Grantor \u0141ukasz Wi\u015bniewski names \u0418\u0432\u0430\u043d \u041f\u0435\u0442\u0440\u043e\u0432 "
      "and \u738b\u5c0f\u660e.\n"
      "Caf\u00e9 \u2014 the Grantor\u2019s \u20ac 100 gift.\n");
  doc.trust_name = "Ren\u00e9e \u2014 Family Trust";
  doc.include_assets = true;
  doc.assets = {{.value = 150, .name = "House", .type = "real_estate"}};
  auto bytes = build_trust_agreement_pdf(doc);
  // The result holds either the bytes or an error, so it has to be checked before it is
  // dereferenced below.
  ASSERT_TRUE(bytes) << bytes.error();
  const auto path = dir.path() / "terms.pdf";
  testing::write_bytes(path, *bytes);
  EXPECT_TRUE(testing::qpdf_checks(path));
  EXPECT_EQ(testing::pdf_info(path, "Title"), "Ren\u00e9e \u2014 Family Trust - Trust Agreement");
  const std::string text = testing::pdf_text(path);
  for (const char* expected :
       {"TRUST AGREEMENT", "ARTICLE I", "Lukasz Wisniewski", "Ivan Petrov",
        "Caf\u00e9 \u2014 the Grantor\u2019s \u20ac 100", "wang xiao ming", "SCHEDULE A - REAL PROPERTY",
        "House - $1.50", "Page 1 of 1", "Generated by Brindlemar - 2026-12-16"})
    EXPECT_THAT(text, HasSubstr(expected));
  EXPECT_THAT(text, HasSubstr("----------------------------------------"));  // the rule
  // (the readers fold the double space of an asset line; the layout tests check it exactly)
}

TEST(TrustAgreementPdf, EachPageIsALayerNamedAfterIt) {
  testing::TempDir dir;
  std::string terms;
  for (int i = 0; i < 90; ++i) terms += "clause text " + std::to_string(i) + "\n";
  auto bytes = build_trust_agreement_pdf(sample_agreement(terms));
  ASSERT_TRUE(bytes) << bytes.error();
  const auto path = dir.path() / "terms.pdf";
  testing::write_bytes(path, *bytes);
  EXPECT_TRUE(testing::qpdf_checks(path));
  // Read from the finished file, the layers include the first page, unlike the canvas record of
  // added ones.
  EXPECT_EQ(testing::pdf_layers(path), (std::vector<std::string>{"Page 1", "Page 2", "Page 3"}));
  EXPECT_THAT(testing::pdf_text(path, 2), HasSubstr("clause text 40"));  // a layer's content is shown
}

TEST(TrustAgreementDocx, ParagraphsSizesAndIndents) {
  // One line of each sort: a heading, a line of blanks that becomes an empty paragraph, and a long
  // indented line that must keep its leading spaces and stay in one paragraph, since the 80-byte
  // wrapping is not applied here.
  auto doc = sample_agreement("ARTICLE I\n   \n  indented text " + std::string(300, 'x') + "\n");
  doc.include_assets = true;
  doc.assets = {{.value = 150,
                 .name = "Savings",
                 .type = "bank_account",
                 .account_number = "9876",
                 .institution = "Example Bank"}};
  auto bytes = build_trust_agreement_docx(doc);
  ASSERT_TRUE(bytes) << bytes.error();
  testing::TempDir dir;
  const auto path = dir.path() / "terms.docx";
  testing::write_bytes(path, *bytes);
  EXPECT_TRUE(testing::unzip_tests(path));
  const std::string xml = testing::docx_document_xml(path);
  // Builds one expected paragraph; an empty first or second argument means the paragraph or run
  // has no properties. The preserve attribute keeps the leading and double spaces of the text.
  const auto run = [](std::string_view ppr, std::string_view rpr, std::string_view text) {
    return "<w:p>" + std::string(ppr) + "<w:r>" + std::string(rpr) + "<w:t xml:space=\"preserve\">" +
           std::string(text) + "</w:t></w:r></w:p>";
  };
  const std::string centre = "<w:pPr><w:jc w:val=\"center\"/></w:pPr>";
  // Sizes are in half-points, so 24 means 12 pt, and are given twice, the second time for complex
  // scripts.
  const auto size = [](int half, bool bold = false) {
    return std::string("<w:rPr>") + (bold ? "<w:b/>" : "") + "<w:sz w:val=\"" + std::to_string(half) +
           "\"/><w:szCs w:val=\"" + std::to_string(half) + "\"/></w:rPr>";
  };
  // An empty paragraph whose size sits on the paragraph mark, since it has no text to carry one.
  const std::string spacer =
      "<w:p><w:pPr><w:rPr><w:sz w:val=\"20\"/><w:szCs w:val=\"20\"/></w:rPr></w:pPr><w:r><w:t "
      "xml:space=\"preserve\"></w:t></w:r></w:p>";
  // The whole body is compared as one string between its opening and closing tags, so an extra,
  // missing or reordered paragraph fails. The indents are in twentieths of a point: 720 is half an
  // inch and 1440 an inch. The closing line has no page number, unlike the PDF footer.
  const std::string body =
      run(centre, size(56, true), "Family Trust") + run(centre, size(40, true), "TRUST AGREEMENT") +
      run(centre, size(32), "A living Trust governed by the laws of CA") +
      run(centre, size(24), "Effective Date: 2024-01-15") + run(centre, size(20), kRuleText) +
      run("", size(24, true), "ARTICLE I") + "<w:p></w:p>" +
      run("", size(22), "  indented text " + std::string(300, 'x')) + run(centre, size(20), kRuleText) + spacer +
      run("", size(24, true), "SCHEDULE B - FINANCIAL ACCOUNTS") +
      run("<w:pPr><w:ind w:left=\"720\"/></w:pPr>", size(20), "Savings  - $1.50") +
      run("<w:pPr><w:ind w:left=\"1440\"/></w:pPr>", size(20), "    Institution: Example Bank") +
      run("<w:pPr><w:ind w:left=\"1440\"/></w:pPr>", size(20), "    Account: 9876") + spacer +
      run("", size(18), "Generated by Brindlemar - 2026-12-16");
  EXPECT_THAT(xml, HasSubstr("<w:body>" + body + "</w:body>"));

  const std::string plain = testing::docx_plain(path);
  for (const char* expected : {"Family Trust", "ARTICLE I", "SCHEDULE B - FINANCIAL ACCOUNTS", "Savings - $1.50",
                               "Generated by Brindlemar - 2026-12-16"})
    EXPECT_THAT(plain, HasSubstr(expected));
}

TEST(TrustAgreementDocx, HostileTextStaysText) {
  // The bytes 01 and 0b and the character U+FFFE may not appear in XML even in escaped form, so
  // they have to be dropped; one of them left in would make the document unreadable to a strict
  // parser.
  auto doc = sample_agreement(std::string("x <w:fldSimple w:instr=\"HYPERLINK\"/> \x01\x0b y\xef\xbf\xbe z\n"));
  doc.trust_name = "<w:r>&\"x\"";
  auto bytes = build_trust_agreement_docx(doc);
  ASSERT_TRUE(bytes) << bytes.error();
  testing::TempDir dir;
  const auto path = dir.path() / "hostile.docx";
  testing::write_bytes(path, *bytes);
  const std::string xml = testing::docx_document_xml(path);
  EXPECT_THAT(xml, HasSubstr("&lt;w:r&gt;&amp;&quot;x&quot;"));
  EXPECT_THAT(xml, Not(HasSubstr("<w:fldSimple")));
  // The outer ">" and "<" belong to the surrounding tags, so this pins the whole text. The two
  // spaces before "y" are the ones that stood on either side of the dropped control characters.
  EXPECT_THAT(xml, HasSubstr(">x &lt;w:fldSimple w:instr=&quot;HYPERLINK&quot;/&gt;  y z<"));
  const std::string plain = testing::docx_plain(path);
  EXPECT_THAT(plain, HasSubstr("<w:r>&\"x\""));
  EXPECT_THAT(plain, HasSubstr("x <w:fldSimple w:instr=\"HYPERLINK\"/>"));
}

}  // namespace
}  // namespace brindlemar
