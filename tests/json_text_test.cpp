/*
 * Pins down, byte for byte, how JSON is printed: strings, integers, floats, whole trees in compact
 * and indented form, and the repair of malformed UTF-8. Small helpers collect a writer's output in
 * a fresh string, which is compared with a fixed text, a slow reference or nlohmann's own parser.
 * The last test fills the streaming pretty writer by hand and expects the same text as the tree
 * printer, so a change to one layout has to be made in both.
 */
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "models/json_text.h"

namespace {

using brindlemar::json_value_text;
using brindlemar::sanitize_utf8;
using brindlemar::write_json_float;
using brindlemar::write_json_int;
using brindlemar::write_json_string;
using brindlemar::write_json_uint;

std::string string_text(std::string_view s) {
  std::string out;
  write_json_string(out, s);
  return out;
}

std::string float_text(double v) {
  std::string out;
  write_json_float(out, v);
  return out;
}

TEST(JsonText, StringsEscapeOnlyWhatJsonRequires) {
  using namespace std::string_view_literals;
  // The sv suffix carries the length, so the NUL inside that case does not cut it short. Literals
  // are split after \x9f because the following e is a hex digit and would be read as part of the
  // escape.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", R"("")"},
      {"plain", R"("plain")"},
      {"say \"hi\"", R"("say \"hi\"")"},
      {"C:\\dir", R"("C:\\dir")"},
      {"a\bb\tc\nd\fe\rf", R"("a\bb\tc\nd\fe\rf")"},
      {"\x01", R"("\u0001")"},
      {"\x1f", R"("\u001f")"},
      {"\x0b", R"("\u000b")"},
      {"nul\0byte"sv, R"("nul\u0000byte")"},
      // Solidus, DEL and non-ASCII stay as they are (UTF-8, never \u escapes).
      {"a/b", R"("a/b")"},
      {"\x7f", "\"\x7f\""},
      {"Gr\xc3\xbc\xc3\x9f"
       "e \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x93\x9c",
       "\"Gr\xc3\xbc\xc3\x9f"
       "e \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x93\x9c\""},
      {"\"\\\n\t\x01", R"("\"\\\n\t\u0001")"},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(string_text(input), expected) << expected;
}

// The escaper scans eight bytes at a time: every byte value, at every offset of a word and in
// the tail after the last whole word, must come out as a byte-by-byte escaper would write it.
TEST(JsonText, StringsEscapeEveryByteWhereverItFalls) {
  auto reference = [](std::string_view text) {
    std::string out = "\"";
    for (const char ch : text) {
      // Where char is signed, byte 0xc3 would be negative, count as less than 0x20 and be escaped
      // as a control character; the cast prevents that.
      const auto c = static_cast<unsigned char>(ch);
      if (c == '"' || c == '\\') out += {'\\', ch};
      else if (c >= 0x20) out += ch;
      else if (c == '\b') out += "\\b";
      else if (c == '\t') out += "\\t";
      else if (c == '\n') out += "\\n";
      else if (c == '\f') out += "\\f";
      else if (c == '\r') out += "\\r";
      else out += fmt::format("\\u{:04x}", c);
    }
    return out + "\"";
  };
  // Nineteen bytes are two words of eight and a tail of three, so offsets 16 to 18 fall in the
  // tail. The fillers must all be copied unchanged, even 0xc3, which leaves many texts malformed
  // as UTF-8: the string writer does not repair them.
  for (int byte = 0; byte < 256; ++byte)
    for (std::size_t at = 0; at < 19; ++at)
      for (const char filler : {'a', '\x7f', '\xc3'}) {
        std::string text(19, filler);
        text[at] = static_cast<char>(byte);
        ASSERT_EQ(string_text(text), reference(text)) << "byte " << byte << " at " << at;
      }
}

// A text is printed as it is only when the escaper would copy every byte of it and it needs no
// UTF-8 check: every byte value, at every offset of a word, in the overlapping last word and in
// texts shorter than one.
TEST(JsonText, TextsPrintedAsTheyAreAreExactlyThePlainAsciiOnes) {
  auto plain = [](std::string_view text) {
    for (const char c : text)
      if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x80 || c == '"' || c == '\\')
        return false;
    return true;
  };
  // Sizes 1 to 7 are below a word, 8 and 16 are whole words, and the rest leave a remainder. At
  // size 11 the last eight bytes start at offset 3 and overlap the first word.
  for (int byte = 0; byte < 256; ++byte)
    for (std::size_t size = 1; size < 20; ++size)
      for (std::size_t at = 0; at < size; ++at) {
        std::string text(size, 'a');
        text[at] = static_cast<char>(byte);
        ASSERT_EQ(brindlemar::json_string_as_is(text), plain(text))
            << "byte " << byte << " at " << at << " of " << size;
        // Ties the check to the escaper: a text that counts as plain must come out unchanged
        // between its quotes.
        if (plain(text)) ASSERT_EQ(string_text(text), "\"" + text + "\"");
      }
  EXPECT_TRUE(brindlemar::json_string_as_is(""));
}

TEST(JsonText, IntegersArePlainDigits) {
  // The smallest int64_t has no positive counterpart in its type, so printing it by negating first
  // would overflow.
  const std::pair<std::int64_t, std::string_view> signed_cases[] = {
      {0, "0"},
      {7, "7"},
      {-1, "-1"},
      {1700000000, "1700000000"},
      {std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
      {std::numeric_limits<std::int64_t>::max(), "9223372036854775807"},
  };
  for (const auto& [value, expected] : signed_cases) {
    std::string out;
    write_json_int(out, value);
    EXPECT_EQ(out, expected);
  }
  const std::pair<std::uint64_t, std::string_view> unsigned_cases[] = {
      {0, "0"},
      {42, "42"},
      {std::numeric_limits<std::uint64_t>::max(), "18446744073709551615"},
  };
  for (const auto& [value, expected] : unsigned_cases) {
    std::string out;
    write_json_uint(out, value);
    EXPECT_EQ(out, expected);
  }
}

// The decimal exponent picks the notation: 0.00001 has exponent -5 and stays plain, 1e-6 does not;
// 9999999999999998 has exponent 15 and stays plain, 1e16 does not. Digits go as far as reading
// back needs, so 0.1 stays short while 0.1 + 0.2 takes seventeen.
TEST(JsonText, FloatsFollowTheHouseRule) {
  const std::pair<double, std::string_view> cases[] = {
      // Whole numbers keep one fraction digit.
      {250000.0, "250000.0"},
      {150000.0, "150000.0"},
      {1.0, "1.0"},
      {50.0, "50.0"},
      {1e15, "1000000000000000.0"},
      {9999999999999998.0, "9999999999999998.0"},
      // Plain notation for decimal exponents -5..15.
      {12.5, "12.5"},
      {-2.5, "-2.5"},
      {0.1, "0.1"},
      {0.00123, "0.00123"},
      {0.00001, "0.00001"},
      {0.1 + 0.2, "0.30000000000000004"},
      {123456.789, "123456.789"},
      // Exponent notation outside it, sign always written, no leading zeros.
      {1e-6, "1e-6"},
      {1.5e-6, "1.5e-6"},
      {1e16, "1e+16"},
      {1.5e16, "1.5e+16"},
      {-1.5e16, "-1.5e+16"},
      {1e21, "1e+21"},
      {1e100, "1e+100"},
      {1.23e-18, "1.23e-18"},
      {5e-324, "5e-324"},
      {2.2250738585072014e-308, "2.2250738585072014e-308"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {-1.7976931348623157e308, "-1.7976931348623157e+308"},
      // Zeros keep their sign.
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      // Not finite: null.
      {std::numeric_limits<double>::quiet_NaN(), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
  };
  // Texts are compared, not doubles, because == cannot tell -0.0 from 0.0 and is false for NaN
  // against itself.
  for (const auto& [value, expected] : cases) EXPECT_EQ(float_text(value), expected) << expected;
}

TEST(JsonText, FloatsReadBackExactly) {
  for (double v : {0.1, 1.0 / 3.0, 2.0 / 3.0 * 1e-7, 123456789.123456789, 6.02214076e23, 5e-324, 1e15 + 0.5}) {
    const std::string text = float_text(v);
    EXPECT_EQ(nlohmann::json::parse(text).get<double>(), v) << text;
  }
}

TEST(JsonText, ValueTreesPrintSortedAndKeepNumberKinds) {
  nlohmann::json tree = nlohmann::json::object();
  tree["zip"] = "94110";
  tree["ab"] = 5;
  tree["a"] = 5.0;
  tree["neg"] = -3;
  // nlohmann turns a braced list of pairs that each start with a string into an object, so nested
  // is an object; json::array() makes x an array explicitly.
  tree["nested"] = {{"y", nullptr}, {"x", nlohmann::json::array({true, false, 0.5, "s\"q"})}};
  tree["bad"] = std::numeric_limits<double>::quiet_NaN();
  tree["big"] = std::numeric_limits<std::uint64_t>::max();
  // Key a sorts before ab as its prefix. The int 5 and the double 5.0 stay distinct in print, and
  // the NaN stored in the tree comes out as null.
  EXPECT_EQ(json_value_text(tree), R"({"a":5.0,"ab":5,"bad":null,"big":18446744073709551615,"neg":-3,)"
                                   R"("nested":{"x":[true,false,0.5,"s\"q"],"y":null},"zip":"94110"})");
  EXPECT_EQ(json_value_text(nlohmann::json::array()), "[]");
  EXPECT_EQ(json_value_text(nlohmann::json::object()), "{}");
  EXPECT_EQ(json_value_text(nlohmann::json(1e16)), "1e+16");
}

// nlohmann's parser refuses malformed UTF-8 inside strings.
bool is_valid_utf8_json_string(const std::string& s) { return nlohmann::json::accept(string_text(s)); }

TEST(JsonText, SanitizeUtf8ReplacesOnlyMalformedBytes) {
  const std::string fffd = "\xEF\xBF\xBD";
  const std::pair<std::string, std::string> exact[] = {
      {"", ""},
      {"plain ascii", "plain ascii"},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"\xEF\xBF\xBD", "\xEF\xBF\xBD"},
      {"a\x80"
       "b",
       "a" + fffd + "b"},
      {"a\xFF"
       "b",
       "a" + fffd + "b"},
      {"end\xC3", "end" + fffd},
  };
  // Well-formed sequences, U+FFFD itself among them, pass unchanged; a stray 0x80 or 0xFF and a
  // lead byte cut off by the end each become one U+FFFD.
  for (const auto& [input, expected] : exact) EXPECT_EQ(sanitize_utf8(input), expected);

  // Overlong forms, surrogates, values past U+10FFFF and cut sequences: the result is valid
  // UTF-8, the text around the fault survives, and the fault is marked.
  const std::string faults[] = {
      "x\xC0\xAFy", "x\xE0\x80\xAFy", "x\xED\xA0\x80y", "x\xF4\x90\x80\x80y", "x\xE2\x82y", "x\xF0\x9F\x98y",
  };
  for (const auto& input : faults) {
    // string_text copies bad bytes as they are, so nlohmann sees the fault itself. Unless the
    // input is refused first, accepting the result would prove nothing about the repair.
    ASSERT_FALSE(is_valid_utf8_json_string(input));
    const std::string out = sanitize_utf8(input);
    EXPECT_TRUE(is_valid_utf8_json_string(out));
    EXPECT_EQ(out.front(), 'x');
    EXPECT_EQ(out.back(), 'y');
    EXPECT_NE(out.find(fffd), std::string::npos);
  }
}

TEST(JsonText, PrettyFormIndentsByTwoWithSortedKeysAndNoFinalNewline) {
  const std::pair<nlohmann::json, std::string> cases[] = {
      {nlohmann::json::object(), "{}"},
      {nlohmann::json::array(), "[]"},
      {nlohmann::json(1.0), "1.0"},
      {nlohmann::json::parse(R"({"b":[1,{"z":null,"a":"\u00e9\n"}],"a":{},"c":[]})"),
       "{\n  \"a\": {},\n  \"b\": [\n    1,\n    {\n      \"a\": \"\u00e9\\n\",\n      \"z\": null\n    }\n  ],\n"
       "  \"c\": []\n}"},
      {nlohmann::json::parse("[1e16, 0.5]"), "[\n  1e+16,\n  0.5\n]"},
  };
  for (const auto& [value, expected] : cases) EXPECT_EQ(brindlemar::json_value_pretty_text(value), expected);
}

// Streams a tree through the writer by hand; arrays' elements go in as text printed by a second
// writer at their depth, so both ways of filling a container are covered.
void stream(brindlemar::JsonPrettyWriter& out, const nlohmann::json& value, int depth) {
  if (value.is_object()) {
    out.begin_object();
    for (const auto& [key, member] : value.items()) {
      out.key(key);
      // Members go to the same writer; depth is passed along so that an array further down can
      // start its element writers at the right level.
      stream(out, member, depth + 1);
    }
    out.end();
  } else if (value.is_array()) {
    out.begin_array();
    for (const auto& element : value) {
      std::string text;
      // An element sits one level below its array, so its writer starts at depth + 1; with less,
      // the inner lines of a nested container would be indented too little. For [[1]] the writers
      // have depths 0, 1 and 2.
      brindlemar::JsonPrettyWriter inner(text, depth + 1);
      stream(inner, element, depth + 1);
      out.printed(text);
    }
    out.end();
  } else if (value.is_string()) {
    out.string(value.get<std::string>());
  } else if (value.is_number_float()) {
    out.real(value.get<double>());
  } else if (value.is_number_integer()) {
    // is_number_integer() is also true for unsigned values, so whole numbers streamed here have to
    // fit int64_t.
    out.integer(value.get<std::int64_t>());
  } else {
    out.value(value);
  }
}

TEST(JsonText, StreamedPrettyFormIsTheTreePrintersByteForByte) {
  const char* texts[] = {
      "{}",
      "[]",
      "\"x\"",
      "-3",
      "[[]]",
      "[{}]",
      R"({"a":{"b":{"c":[1,2.5,{"d":null,"e":true}]}},"b":[],"c":{},"d":"\u00e9\n\"","e":[1e16,-0.0]})",
      R"([{"id":"1","rows":[{"k":1},{"k":2}],"tree":{"z":[false,{"y":[]}]}},[[1],[2,[3]]]])",
  };
  for (const char* text : texts) {
    const auto value = nlohmann::json::parse(text);
    std::string out;
    brindlemar::JsonPrettyWriter writer(out);
    stream(writer, value, 0);
    // No finishing call follows the stream, so the text must be complete once the outermost value
    // is written.
    EXPECT_EQ(out, brindlemar::json_value_pretty_text(value)) << text;
  }
}

}  // namespace
