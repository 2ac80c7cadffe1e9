// Where the import finds a backup's trusts without parsing it whole, and which texts it leaves to
// the whole parse.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "models/json_parse.h"
#include "services/backup_service/backup_file_layout.h"
#include "support/test_db.h"

namespace brindlemar {
namespace {

TEST(BackupFileLayout, FindsEachTrustsTextWhateverItsStringsHold) {
  const std::string text =
      "{\n  \"app_version\": \"1.0.0\",\n  \"backup_version\": \"1.0\",\n  \"trusts\": [\n"
      "    {\"a\": \"]}\\\\\", \"b\": [1, {\"c\": \"\\\"}\"}]},\n"
      "    {\"d\": \"\\\\\\\"]\"}\n  ],\n  \"z\": [null, -1.5e3, true]\n}\n";
  const auto layout = backup_file_layout(text);
  ASSERT_TRUE(layout);
  EXPECT_EQ(layout->trusts,
            (std::vector<std::string_view>{R"({"a": "]}\\", "b": [1, {"c": "\"}"}]})", R"({"d": "\\\"]"})"}));
  ASSERT_EQ(layout->members.size(), 3u);
  EXPECT_EQ(layout->members[1].key, "backup_version");
  EXPECT_EQ(layout->members[1].value, "\"1.0\"");
  EXPECT_EQ(layout->members[2].value, "[null, -1.5e3, true]");
  EXPECT_TRUE(backup_file_layout(R"({"trusts":[]})"));
}

// The text is read in blocks of 64 bytes: as a string at the start of each element and the
// indentation after each line break grow, every escape, quote and bracket lands on each place of
// a block, a backslash on a block's last byte among them, and runs of spaces end on each place.
TEST(BackupFileLayout, FindsTheElementsWhereverTheWordsEnd) {
  const std::string long_text(150, 'x');
  for (std::size_t shift = 0; shift < 130; ++shift) {
    const std::string pad = "\"" + std::string(shift, 'v') + "\"";
    const std::string indent = "\n" + std::string(shift % 19, ' ');
    const std::vector<std::string> elements = {
        R"({"pad": )" + pad + R"(, "a": "\\", "b": "\"]}", "c": [[], {"d": "\\\"[{"}], "e": ")" + long_text + R"(\\"})",
        "[" + indent + pad + "," + indent + R"({"f": "]"}, ")" + long_text + R"(", "\\\\", "{\"}")" + indent + "]",
        "{" + indent + "}",
    };
    std::string text = R"({"app_version": "1.0.0", "trusts": [)";
    for (std::size_t i = 0; i < elements.size(); ++i) text += (i ? ", " : "") + elements[i];
    text += "]}";
    const auto layout = backup_file_layout(text);
    ASSERT_TRUE(layout) << shift;
    ASSERT_EQ(layout->trusts, std::vector<std::string_view>(elements.begin(), elements.end())) << shift;
    for (const std::string& element : elements) ASSERT_TRUE(parse_json_with_limit(element, 64)) << element;
  }
}

TEST(BackupFileLayout, LeavesUnusualTextsToTheWholeParse) {
  const char* texts[] = {
      R"([])",                                    // no object
      R"({"backup_version": "1.0"})",             // no trusts
      R"({"trusts": {}})",                        // trusts no array
      R"({"trusts": [], "trusts": []})",          // trusts twice
      R"({"tru\u0073ts": []})",                   // an escaped key
      "{\"tr\xc3\xbcsts\": [], \"trusts\": []}",  // a non-ASCII key
      R"({"trusts": [{}] } x)",                   // text after the root
      R"({"trusts": [{}, ]})",                    // an element missing
      R"({"trusts": [{"a": "open]})",             // a string never closed
      "{\"trusts\": [{\n                 ",       // a text ending in indentation
      R"({"trusts": [{"a": 1})",                  // brackets never closed
      R"({"trusts": [{}] "x": 1})",               // a comma missing
  };
  for (const char* text : texts) EXPECT_FALSE(backup_file_layout(text)) << text;
}

// A trust read one at a time reads as the whole file would: a value only the tree parser reads
// stays readable, and a trust that does not parse fails the import with the whole file's message.
TEST(BackupFileLayout, TrustsReadOneAtATimeReadAsTheWholeFile) {
  testing::TestApp app;
  const auto path = app.dir() / "in.json";
  auto import = [&](const std::string& trusts) {
    std::ofstream(path, std::ios::binary) << "{\"backup_version\": \"1.0\", \"trusts\": [" + trusts + "]}";
    return path.string();
  };
  const std::string plain = R"({"trust": {"name": "A"}, "entities": {}})";
  const std::string huge = R"({"trust": {"name": "B", "n": 123456789012345678901234567890}, "entities": {}})";
  EXPECT_EQ(app.ok("import_full_backup", {{"backupPath", import(plain + ", " + huge)}}),
            R"({"errors":[],"imported":2})");

  const std::string broken = R"({"trust": {"name": "C"}, "entities": {"x": [1 2]}})";
  const std::string text = "{\"backup_version\": \"1.0\", \"trusts\": [" + plain + ", " + broken + "]}";
  auto whole = parse_json_with_limit(text, kMaxJsonDepth);
  ASSERT_FALSE(whole);
  EXPECT_EQ(app.error("import_full_backup", {{"backupPath", import(plain + ", " + broken)}}),
            "Invalid JSON: " + whole.error().message);
  EXPECT_EQ(app.ok("get_trusts").size(), 2u) << "the failed import added nothing";
}

}  // namespace
}  // namespace brindlemar
