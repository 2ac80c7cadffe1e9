// The drawn width of a text in the built-in fonts is what libharu measures for the text's
// WinAnsi form, for texts of every make-up: ASCII, characters the encoding holds, runs it has to
// write in their Latin forms, NUL and ill-formed bytes, in any order.
#include <gtest/gtest.h>
#include <hpdf.h>

#include <array>
#include <random>
#include <string>

#include "documents/pdf_writer.h"
#include "documents/winansi_text.h"

namespace brindlemar {
namespace {

// A point is 1/72 inch and an inch is 25.4 mm, so a millimetre is about 2.835 points; dividing
// points by this gives millimetres.
constexpr float kPointsPerMillimetre = 72.0f / 25.4f;

class TextWidth : public ::testing::Test {
 protected:
  void SetUp() override {
    // With no error handler, libharu reports a failure only through its return values, hence the
    // null checks; a fatal failure here also keeps the test body from running.
    doc_ = HPDF_New(nullptr, nullptr);
    ASSERT_NE(doc_, nullptr);
    regular_ = HPDF_GetFont(doc_, "Helvetica", "WinAnsiEncoding");
    bold_ = HPDF_GetFont(doc_, "Helvetica-Bold", "WinAnsiEncoding");
    ASSERT_NE(regular_, nullptr);
    ASSERT_NE(bold_, nullptr);
  }
  // The fonts belong to the document and go with it, so they need no release of their own.
  void TearDown() override { HPDF_Free(doc_); }

  // libharu's own width of the text's WinAnsi form, in millimetres.
  float measured(PdfFont font, float size_pt, const std::string& utf8) const {
    const std::string encoded = to_winansi(utf8);
    const auto* bytes = reinterpret_cast<const HPDF_BYTE*>(encoded.data());
    // The length is passed explicitly, so a NUL inside the text is measured like any other byte
    // instead of ending it.
    const HPDF_TextWidth w =
        HPDF_Font_TextWidth(font == PdfFont::Bold ? bold_ : regular_, bytes, static_cast<HPDF_UINT>(encoded.size()));
    // libharu sums the advances in thousandths of the font size: a width of 500 at 10 pt is 5 pt,
    // or about 1.76 mm.
    return static_cast<float>(w.width) / 1000.0f * size_pt / kPointsPerMillimetre;
  }

  HPDF_Doc doc_ = nullptr;
  HPDF_Font regular_ = nullptr;
  HPDF_Font bold_ = nullptr;
};

TEST_F(TextWidth, IsTheWidthOfTheTextsWinAnsiForm) {
  // The text with a NUL states its length, 3, because a string built from the bare literal would
  // end after the "a".
  const std::string cases[] = {
      "",
      "Plain ASCII (1.)",
      "caf\u00e9 au lait",
      "\u00e9 first",
      "last \u00e9",
      "\u0141ukasz Wi\u015bniewski",
      "\u0418\u0432\u0430\u043d \u041f\u0435\u0442\u0440\u043e\u0432 and Ivan",
      "rule \u2500\u2500\u2500 rule",
      std::string("a\0b", 3),
      "bad \xff byte",
      "\xf0\x9f\x98\x80 nothing Latin",
      "\u2014 \u2019 \u20ac \u201c\u201d \u2026 \u2122",
  };
  for (const std::string& text : cases)
    for (const PdfFont font : {PdfFont::Regular, PdfFont::Bold})
      EXPECT_FLOAT_EQ(text_width_mm(font, 10, text), measured(font, 10, text)) << text;
}

TEST_F(TextWidth, IsTheWidthOfTheTextsWinAnsiFormForGeneratedTexts) {
  const std::array<std::string, 14> pieces = {"a",
                                              "W",
                                              " ",
                                              "1",
                                              ".",
                                              std::string(1, '\0'),
                                              "\u00e9",
                                              "\u00df",
                                              "\u2014",
                                              "\u0142",
                                              "\u0416\u0438",
                                              "\u65e5\u672c",
                                              "\xff",
                                              "\u2500"};
  // The fixed seed brings a failing case back under the same number on each run with the same
  // standard library.
  std::mt19937 random(20261217);
  std::uniform_int_distribution<std::size_t> piece(0, pieces.size() - 1);
  std::uniform_int_distribution<int> length(0, 24);
  for (int n = 0; n < 2000; ++n) {
    std::string text;
    // The length is drawn once and counts pieces, not characters; zero leaves the text empty.
    for (int i = length(random); i > 0; --i) text += pieces[piece(random)];
    const PdfFont font = n % 2 == 0 ? PdfFont::Regular : PdfFont::Bold;
    ASSERT_FLOAT_EQ(text_width_mm(font, 12, text), measured(font, 12, text)) << "case " << n << ": " << text;
  }
}

}  // namespace
}  // namespace brindlemar
