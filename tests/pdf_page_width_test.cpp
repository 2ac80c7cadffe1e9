// Texts too wide for a PDF page, in the terms PDF and the certificate of trust, exported as the
// page exports them and read back from the file with pdftotext: every word stays inside its page
// and all of the text comes back, and each line of a page lies below the one before it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "documents/page_width.h"
#include "support/document_tools.h"
#include "support/trust_fixture.h"

namespace brindlemar {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::string words_joined(const std::vector<testing::PdfWord>& words) {
  std::string all;
  for (const testing::PdfWord& w : words) all += w.text;
  return all;
}

std::string without_spaces(std::string text) {
  std::erase(text, ' ');
  return text;
}

// The lines of each page in the order drawn go down the page; a line too wide for the page that
// was drawn over the next one would show as a word above the one before it.
void expect_lines_go_down(const std::vector<testing::PdfWord>& words) {
  for (std::size_t i = 1; i < words.size(); ++i)
    if (words[i].page == words[i - 1].page) EXPECT_GE(words[i].y_min + 0.5, words[i - 1].y_min) << words[i].text;
}

class PdfPageWidth : public testing::TrustFixture {
 public:
  void SetUp() override {
    TrustFixture::SetUp();
    app_.ok("set_export_reveal", {{"reveal", true}});
  }

  std::vector<testing::PdfWord> certificate(const std::string& trust, const json& powers) {
    const fs::path path = app_.dir() / "certificate.pdf";
    app_.ok("export_certificate_pdf", {{"trustId", trust}, {"outputPath", path.string()}, {"selectedPowers", powers}});
    return testing::pdf_words(path);
  }
  std::vector<testing::PdfWord> terms() {
    const fs::path path = app_.dir() / "terms.pdf";
    app_.ok("export_terms_pdf", {{"trustId", trust_}, {"outputPath", path.string()}});
    return testing::pdf_words(path);
  }
};

// Cases the exploration shrank to: each once ran off the page's right edge (and lost its text
// there, as a reader keeps nothing drawn outside the page).
TEST_F(PdfPageWidth, CertificateTextsTooWideForTheirLineGoOnBelow) {
  struct Case {
    const char* what;
    std::string trust_name, grantor, grantor_address, trustee, power;
    std::string wide_line;  // the line as drawn in one piece, wider than the page
    float x;                // where it starts
  };
  const std::string word_55_wide(55, '@');  // fits the powers' 55 bytes, not the page
  const std::string trust_name = "The Mmmm Wwww Family Revocable Living Trust of the Mmmm Wwww Household and Estate";
  const std::string address = "1234 Wwwwwwwwww Mmmmmmmmm Boulevard Suite 5000 Wwwwwwwwww MMMMMM Wwwwwwwwwwwwwww Apt 12";
  const std::string trustee = "Wwwwwwww Mmmmmmmm Wwwwwwwwwwww-Mmmmmmmmmmm Wwwwwwwwwwww Mmmmmm";
  const Case cases[] = {
      {"a long trust name (section 1)", trust_name, "G", "", "T", "custom",
       trust_name + " (the \"Trust\") was established on N/A under the laws of N/A.", 20},
      {"a grantor's address (section 2)", "F", "Gus", address, "T", "custom", "Gus, " + address, 20},
      {"a word wider than the line (section 3)", "F", "G", "", std::string(90, 'W'), "custom", std::string(90, 'W'),
       20},
      {"a power of 55 wide characters", "F", "G", "", "T", word_55_wide, word_55_wide, 23},
      {"a long trustee in the manner of taking title (section 8)", "F", "G", "", trustee, "custom",
       trustee + ", Trustee of the F dated N/A", 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_GT(c.x + text_width_mm(PdfFont::Regular, 10, c.wide_line), PdfDocument::kPageWidthMm) << "not a wide case";
    const std::string trust = app_.ok("create_trust", {{"name", c.trust_name}, {"trustType", "living"}})["id"];
    create("grantor", c.grantor, {{"address", c.grantor_address}}, trust);
    create("trustee", c.trustee, {{"role", "primary"}}, trust);
    const auto words = certificate(trust, json::array({c.power}));
    ASSERT_FALSE(words.empty());
    EXPECT_EQ(testing::pdf_word_outside_page(words), "");
    const std::string all = words_joined(words);
    const std::string grantor_line = c.grantor_address.empty() ? c.grantor : c.grantor + "," + c.grantor_address;
    for (const std::string& text : {c.trust_name, grantor_line, c.trustee, c.power})
      EXPECT_THAT(all, ::testing::HasSubstr(without_spaces(text)));
    expect_lines_go_down(words);
  }
}

TEST_F(PdfPageWidth, TermsTitleAndFilledNamesTooWideGoOnBelow) {
  const std::string name = "The Wwwwwwww Mmmmmmmm Family Revocable Living Trust of Wwwwwwww";
  ASSERT_GT(20 + text_width_mm(PdfFont::Bold, 18, name), PdfDocument::kPageWidthMm) << "not a wide title";
  app_.ok("update_trust", {{"id", trust_}, {"name", name}});
  create("grantor", std::string(80, 'W'), {});
  const auto words = terms();
  ASSERT_FALSE(words.empty());
  EXPECT_EQ(testing::pdf_word_outside_page(words), "");
  const std::string all = words_joined(words);
  EXPECT_THAT(all, ::testing::HasSubstr(without_spaces(name)));
  expect_lines_go_down(words);
}

// A line that fits the page is drawn as the layout broke it, byte for byte; one that does not is
// broken by its drawn width, a word wider than the line cut between characters, never inside one.
TEST(PageWidth, KeepsAFittingLineAndBreaksAWideOneByItsWidth) {
  const std::string fits = "Power to conduct financial transactions on behalf of";
  EXPECT_EQ(fit_to_page(fits, PdfFont::Regular, 10, 23), std::vector<std::string>{fits});

  const std::string wide(55, '@');
  const auto broken = fit_to_page(wide, PdfFont::Regular, 10, 23);
  ASSERT_EQ(broken.size(), 2u);
  EXPECT_EQ(broken[0] + broken[1], wide);
  for (const std::string& line : broken) EXPECT_LE(23 + text_width_mm(PdfFont::Regular, 10, line), kRightMarginEdgeMm);

  std::string accented;
  for (int i = 0; i < 120; ++i) accented += "\xc3\x89";  // "É" in two bytes
  const auto cut = fit_to_page(accented, PdfFont::Bold, 18, 20);
  ASSERT_GT(cut.size(), 1u);
  std::string joined;
  for (const std::string& line : cut) {
    EXPECT_EQ(line.size() % 2, 0u) << "cut inside a character";
    joined += line;
  }
  EXPECT_EQ(joined, accented);
}

}  // namespace
}  // namespace brindlemar
