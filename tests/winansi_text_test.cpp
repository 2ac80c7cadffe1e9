/*
 * Checks how to_winansi turns UTF-8 into single-byte Windows-1252 text. A table of pairs covers
 * characters that are kept, letters reduced to Latin ones, zero bytes that vanish and input that
 * ends as a question mark. A second test builds the UTF-8 for the range 0x80 to 0x9F from code
 * points, and the last asks only that CJK text gives some ASCII.
 */
#include "documents/winansi_text.h"

#include <gtest/gtest.h>

#include <string>

namespace brindlemar {
namespace {

TEST(WinAnsiText, KeepsWhatTheEncodingHoldsAndLatinizesTheRest) {
  struct Case {
    std::string utf8;
    std::string expected;
  };
  const Case cases[] = {
      {"Plain ASCII (1.)", "Plain ASCII (1.)"},
      {"caf\u00e9 \u00a0\u00ff", "caf\xe9 \xa0\xff"},
      {"\u2014 \u2019 \u20ac \u201c\u201d \u2026 \u0160\u017e\u0178 \u2122",
       "\x97 \x92 \x80 \x93\x94 \x85 \x8a\x9e\x9f \x99"},
      {"\u0141ukasz Wi\u015bniewski", "Lukasz Wisniewski"},
      {"Nguy\u1ec5n V\u0103n", "Nguyen Van"},
      {"\u0418\u0432\u0430\u043d \u041f\u0435\u0442\u0440\u043e\u0432", "Ivan Petrov"},
      {"\u2500\u2500\u2500", "---"},
      {std::string("a\0b", 3), "ab"},
      {std::string("\0\0ab\0", 5), "ab"},
      {std::string("\0", 1), ""},
      {std::string("x\0\u00e9\0y", 6), "x\xe9y"},
      {"bad \xff byte", "bad ? byte"},
      {"\xf0\x9f\x98\x80", "?"},  // nothing Latin to be had
  };
  for (const auto& c : cases) EXPECT_EQ(to_winansi(c.utf8), c.expected) << c.utf8;
}

TEST(WinAnsiText, EveryCharacterOfTheHighBlockHasItsByte) {
  // Windows-1252 0x80..0x9F, the five undefined bytes left out.
  const char32_t high[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
                             0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                             0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
  int mapped = 0;
  for (int i = 0; i < 32; ++i) {
    if (high[i] == 0) continue;
    const char32_t cp = high[i];
    std::string utf8;
    // The table's code points need two or three bytes: 0x0152 becomes C5 92 and must give 0x8C,
    // while 0x20AC becomes E2 82 AC and must give 0x80.
    if (cp < 0x800) {
      utf8 += static_cast<char>(0xC0 | (cp >> 6));
    } else {
      utf8 += static_cast<char>(0xE0 | (cp >> 12));
      utf8 += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    }
    utf8 += static_cast<char>(0x80 | (cp & 0x3F));
    EXPECT_EQ(to_winansi(utf8), std::string(1, static_cast<char>(0x80 + i))) << std::hex << static_cast<unsigned>(cp);
    ++mapped;
  }
  // 32 slots less 5 undefined ones leave 27, so an entry lost from the table would show.
  EXPECT_EQ(mapped, 27);
}

TEST(WinAnsiText, ScriptsWithoutLatinLettersStillGiveText) {
  const std::string cjk = to_winansi("\u738b\u5c0f\u660e");  // a CJK name
  // Without this check an empty result would pass, as the loop below would have nothing to test.
  EXPECT_FALSE(cjk.empty());
  // Where char is signed, a high byte would be negative and pass the comparison without the cast.
  for (const char c : cjk) EXPECT_LT(static_cast<unsigned char>(c), 0x80) << cjk;
}

}  // namespace
}  // namespace brindlemar
