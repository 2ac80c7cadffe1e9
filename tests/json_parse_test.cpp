/*
 * Holds the flat parse to the results of the tree parse, then questions a flat root directly.
 * Texts go through both parsers with one depth limit; accepted ones are turned back into a tree
 * and compared as printed text, refused ones by their error fields. The direct test covers lookup
 * by key, number conversion and the empty or null answers given for a wrong type.
 */
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "models/json_parse.h"
#include "models/json_text.h"

namespace {

using brindlemar::JsonFlat;

// The flat parse must read every text as the tree parse does: same values (a repeated key keeps
// its last value), same refusals with the same messages, same nesting limit.
TEST(JsonParse, FlatParseReadsAndRefusesAsTheTreeParse) {
  const std::string texts[] = {
      R"({"a":1,"b":[true,null,-2,18446744073709551615,0.5,"x\u00e9\n"],"a":{"c":[]},"d":{}})",
      R"([{"k":"v","k":"w"},[[1]],""])",
      "-0.0", "\"only\"", "[1e400]", "{\"a\":1,}", "[1] [2]", "{\"a\" 1}", "\"\\ud800\"", "",
      std::string(129, '[') + std::string(129, ']'),
      std::string(128, '[') + std::string(128, ']'),
  };
  for (const std::string& text : texts) {
    const auto tree = brindlemar::parse_json_with_limit(text, brindlemar::kMaxJsonDepth);
    const auto flat = brindlemar::parse_json_flat_with_limit(text, brindlemar::kMaxJsonDepth);
    // Without agreement here, the code below would read a value or an error that one result does
    // not hold, so a mismatch stops the test.
    ASSERT_EQ(tree.has_value(), flat.has_value()) << text;
    if (tree) {
      EXPECT_EQ(brindlemar::json_value_text(flat->root().tree()), brindlemar::json_value_text(*tree)) << text;
    } else {
      EXPECT_EQ(flat.error().too_deep, tree.error().too_deep) << text;
      EXPECT_EQ(flat.error().message, tree.error().message) << text;
    }
  }
}

TEST(JsonParse, FlatValuesAnswerByTypeAndKey) {
  const auto flat = brindlemar::parse_json_flat_with_limit(
      R"({"n":-3,"u":7,"r":2.5,"s":"t","a":[1,"2"],"o":{"x":1,"x":2},"z":null})", brindlemar::kMaxJsonDepth);
  ASSERT_TRUE(flat);
  const JsonFlat::Value root = flat->root();
  EXPECT_EQ(root.member("n").type(), JsonFlat::Type::Integer);
  EXPECT_EQ(root.member("n").integer(), -3);
  // The sign decides the type: -3 is Integer, while 7 is Unsigned although it would fit a signed
  // type.
  EXPECT_EQ(root.member("u").type(), JsonFlat::Type::Unsigned);
  EXPECT_EQ(root.member("u").real(), 7.0);
  EXPECT_EQ(root.member("r").real(), 2.5);
  EXPECT_EQ(root.member("s").string(), "t");
  EXPECT_EQ(root.member("a").children().size(), 2u);
  EXPECT_EQ(root.member("a").children()[1].string(), "2");
  EXPECT_EQ(root.member("o").member("x").integer(), 2) << "the last of a repeated key";
  EXPECT_TRUE(root.contains("z"));
  EXPECT_TRUE(root.member("z").is_null());
  EXPECT_FALSE(root.contains("missing"));
  EXPECT_TRUE(root.member("missing").is_null());
  EXPECT_TRUE(root.member("s").member("t").is_null()) << "a member of a non-object reads as null";
  // The first element is the number 1; asked for children, it gives an empty list.
  EXPECT_TRUE(root.member("a").children()[0].children().empty());
}

}  // namespace
