/*
 * Drives the command router through a test application: a command name and payload go in, and a
 * reply or an error text comes back. The tests fix how ping replies, how names are matched, and
 * what the list of registered names must satisfy.
 */
#include <gtest/gtest.h>

#include <set>

#include "lib/router.h"
#include "support/test_db.h"

using brindlemar::testing::TestApp;

TEST(Router, PingAnswersPongWhateverThePayload) {
  TestApp app;
  for (const auto& args : {nlohmann::json::object(), nlohmann::json{{"extra", 1}}, nlohmann::json::array()}) {
    auto reply = app.call("ping", args);
    EXPECT_TRUE(reply.ok);
    EXPECT_EQ(reply.text, "\"pong\"");
  }
  // These bytes are not JSON, so the reply also shows that ping succeeds without a parsable
  // payload.
  auto raw = app.call_raw("ping", "\x01\x02");
  EXPECT_TRUE(raw.ok);
  EXPECT_EQ(raw.text, "\"pong\"");
}

TEST(Router, NamesMatchExactly) {
  TestApp app;
  // The error repeats the name as given, so the trailing blank and the empty name each leave two
  // spaces in the text.
  const std::pair<std::string, std::string> cases[] = {
      {"Ping", "Command Ping not found"}, {"ping ", "Command ping  not found"}, {"", "Command  not found"},
      {"pin", "Command pin not found"},   {"pingg", "Command pingg not found"},
  };
  for (const auto& [name, text] : cases) EXPECT_EQ(app.error(name), text) << name;
}

// Every command of every group can be reached by its name, and no two groups claim one name.
TEST(Router, EveryGroupsCommandsAreUniqueAndReachable) {
  const std::vector<std::string_view> names = brindlemar::command_names();
  // With an empty list the loop below would check nothing and still pass.
  ASSERT_FALSE(names.empty());
  std::set<std::string_view> seen;
  for (std::string_view name : names) {
    EXPECT_TRUE(seen.insert(name).second) << "claimed twice: " << name;
    EXPECT_GE(name.size(), brindlemar::kMinCommandName) << name;
    EXPECT_LE(name.size(), brindlemar::kMaxCommandName) << name;
    EXPECT_TRUE(brindlemar::is_known_command(name)) << name;
  }
}
