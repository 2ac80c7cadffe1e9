#include <gtest/gtest.h>

#include "support/test_db.h"

using brindlemar::testing::TestApp;

TEST(Router, PingAnswersPongWhateverThePayload) {
  TestApp app;
  for (const auto& args : {nlohmann::json::object(), nlohmann::json{{"extra", 1}}, nlohmann::json::array()}) {
    auto reply = app.call("ping", args);
    EXPECT_TRUE(reply.ok);
    EXPECT_EQ(reply.text, "\"pong\"");
  }
  auto raw = app.call_raw("ping", "\x01\x02");
  EXPECT_TRUE(raw.ok);
  EXPECT_EQ(raw.text, "\"pong\"");
}

TEST(Router, NamesMatchExactly) {
  TestApp app;
  const std::pair<std::string, std::string> cases[] = {
      {"Ping", "Command Ping not found"},
      {"ping ", "Command ping  not found"},
      {"", "Command  not found"},
      {"pin", "Command pin not found"},
      {"pingg", "Command pingg not found"},
  };
  for (const auto& [name, text] : cases) EXPECT_EQ(app.error(name), text) << name;
}
