/*
 * Checks JsonDocument by comparison with the tree parse and by direct questions to its values. The
 * first test gives one list of good and bad texts to both parsers under the same depth limit, then
 * compares printed values or error details. The second reads an object twice, once with a number
 * too big for 64 bits added, and expects the same answers apart from how many repeated members are
 * listed.
 */
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "models/json_document.h"
#include "models/json_parse.h"
#include "models/json_text.h"

namespace {

using brindlemar::JsonDocument;

// The loop writes the openings and the string constructor adds as many closing braces, so
// nested_objects(2) gives {"a":{"a":1}} and depth 0 gives a bare 1. Depth must not be negative:
// the cast would turn it into a huge count.
std::string nested_objects(int depth) {
  std::string text;
  for (int i = 0; i < depth; ++i) text += "{\"a\":";
  return text + "1" + std::string(static_cast<std::size_t>(depth), '}');
}

// The document must read every text as the tree parse does: same values (a repeated key keeps
// its last value), same refusals with the same messages, same nesting limit. The texts include
// those the fast parser refuses and the tree parser reads or words differently.
TEST(JsonDocument, ReadsAndRefusesAsTheTreeParse) {
  // The array holds std::string because one text ends in a NUL: built with length 4, it keeps that
  // byte, which a plain C string would drop.
  const std::string texts[] = {
      R"({"a":1,"b":[true,null,-2,18446744073709551615,0.5,"x\u00e9\n"],"a":{"c":[]},"d":{}})",
      R"([{"k":"v","k":"w"},[[1]],""])",
      "-0.0",
      "-0",
      "\"only\"",
      "[1e400]",
      "[1e-400]",
      "{\"a\":1,}",
      "[1] [2]",
      "{\"a\" 1}",
      "",
      "  ",
      "nul",
      "\"\\ud800\"",
      "\"\\udc00\"",
      "\"\\ud800\\u0041\"",
      "\"\\ud83d\\ude00\\u0000\"",
      "[\"a\tb\"]",
      "[01]",
      "[1.]",
      "[.5]",
      "[-]",
      "[18446744073709551616]",
      "[-9223372036854775809]",
      "{\"big\":[123456789012345678901234567890]}",
      "[-9223372036854775808, 9223372036854775807, 1.7976931348623157e308, 4.9e-324]",
      std::string("[1]\0", 4),
      "[\"\\x\"]",
      "{\"a\":1",
      "[1,]",
      "{,}",
      "tru",
      "[true false]",
      std::string(129, '[') + std::string(129, ']'),
      std::string(128, '[') + std::string(128, ']'),
      nested_objects(127),
      nested_objects(128),
      nested_objects(129),
      std::string(200, '[') + "x",
  };
  for (const std::string& text : texts) {
    const auto tree = brindlemar::parse_json_with_limit(text, brindlemar::kMaxJsonDepth);
    const auto document = brindlemar::parse_json_document_with_limit(text, brindlemar::kMaxJsonDepth);
    // The branches below read the value or the error of both results, so the parsers must agree
    // first. A mismatch ends the whole test at this text.
    ASSERT_EQ(tree.has_value(), document.has_value()) << text;
    if (tree) {
      // Printed text shows more than the number's value: 5 and 5.0 print differently, as do 0.0
      // and -0.0, so a changed number kind or a lost sign is caught.
      EXPECT_EQ(brindlemar::json_value_text(document->root().tree()), brindlemar::json_value_text(*tree)) << text;
    } else {
      EXPECT_EQ(document.error().too_deep, tree.error().too_deep) << text;
      EXPECT_EQ(document.error().message, tree.error().message) << text;
    }
  }
}

// Each value answers the same way whichever parser read the text: the integer beyond 64 bits
// sends the second text to the tree parser.
TEST(JsonDocument, ValuesAnswerByTypeAndKeyFromEitherParser) {
  // The braces are left off so that the loop can add a further member before closing the object.
  const std::string object =
      R"("n":-3,"u":7,"r":2.5,"s":"t","a":[1,"2"],"o":{"x":1,"x":2},"z":null,"f":false,"m":18446744073709551615)";
  struct Case {
    std::string text;
    std::size_t repeated_members;  // the tape keeps each of a repeated key, the tree the last
  };
  for (const auto& [text, repeated_members] :
       {Case{"{" + object + "}", 2}, Case{"{" + object + R"(,"w":123456789012345678901234})", 1}}) {
    const auto document = brindlemar::parse_json_document_with_limit(text, brindlemar::kMaxJsonDepth);
    ASSERT_TRUE(document) << text;
    const JsonDocument::Value root = document->root();
    EXPECT_EQ(root.member("n").type(), JsonDocument::Type::Integer);
    EXPECT_EQ(root.member("n").integer(), -3);
    // A whole number without a minus sign is typed Unsigned, yet real() still converts it, 7 to
    // 7.0.
    EXPECT_EQ(root.member("u").type(), JsonDocument::Type::Unsigned);
    EXPECT_EQ(root.member("u").unsigned_integer(), 7u);
    EXPECT_EQ(root.member("u").real(), 7.0);
    EXPECT_EQ(root.member("m").unsigned_integer(), 18446744073709551615u);
    EXPECT_EQ(root.member("r").type(), JsonDocument::Type::Real);
    EXPECT_EQ(root.member("r").real(), 2.5);
    EXPECT_EQ(root.member("s").string(), "t");
    EXPECT_TRUE(root.member("f").is_boolean());
    EXPECT_FALSE(root.member("f").boolean());
    ASSERT_EQ(root.member("a").children().size(), 2u);
    EXPECT_EQ(root.member("a").children()[1].string(), "2");
    EXPECT_EQ(root.member("o").member("x").integer(), 2) << "the last of a repeated key";
    const auto members = root.member("o").members();
    // The tape lists x as 1 and then 2, the tree just as 2, so back() is 2 either way.
    ASSERT_EQ(members.size(), repeated_members);
    EXPECT_EQ(members.back().value.integer(), 2);
    // contains() is what tells a null member from an absent one, since member() reads as null for
    // both.
    EXPECT_TRUE(root.contains("z"));
    EXPECT_TRUE(root.member("z").is_null());
    EXPECT_FALSE(root.contains("missing"));
    EXPECT_TRUE(root.member("missing").is_null());
    EXPECT_TRUE(root.member("s").member("t").is_null()) << "a member of a non-object reads as null";
    EXPECT_TRUE(root.member("s").string() == "t" && root.member("n").string().empty()) << "a non-string reads as empty";
    EXPECT_TRUE(root.member("a").children()[0].children().empty());
    EXPECT_TRUE(root.member("a").members().empty());
  }
}

}  // namespace
