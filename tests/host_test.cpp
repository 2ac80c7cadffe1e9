/*
 * Runs the host as a separate process and compares what it writes to standard output with what it
 * was sent. host_replies feeds a whole input at once, waits for the program to end and returns the
 * replies; both tests expect one JSON line per input line, errors included.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "support/test_db.h"

namespace {

// Runs the headless host on a fresh data directory with the given input; returns its stdout.
std::string host_replies(const std::string& input) {
  brindlemar::testing::TempDir dir;
  const auto in_path = dir.path() / "in.jsonl";
  // The temporary stream closes at the end of this statement, so the input is written out before
  // the host starts reading it.
  std::ofstream(in_path, std::ios::binary) << input;
  const std::string cmd = std::string(BRINDLEMAR_HOST_PATH) + " --data-dir '" + (dir.path() / "data").string() +
                          "' < '" + in_path.string() + "' 2>/dev/null";
  std::string out;
  FILE* pipe = ::popen(cmd.c_str(), "r");
  if (!pipe) return out;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  // Waits for the host to end; status 0 shows that bad requests did not make it fail.
  EXPECT_EQ(::pclose(pipe), 0);
  return out;
}

TEST(Host, AnswersOneLinePerRequestAndKeepsGoing) {
  const std::string out = host_replies(
      "{\"id\":1,\"cmd\":\"ping\"}\n"
      "{\"id\":2,\"cmd\":\"set_export_reveal\",\"args\":{\"reveal\":\"yes\"}}\n"
      "{\"id\":3,\"cmd\":\"Ping\"}\n"
      "not json\n"
      "[1,2]\n"
      "{\"id\":{\"b\":1,\"a\":2},\"cmd\":\"ping\",\"args\":null}\n");
  // A line whose id cannot be read is answered with a null id. An object id comes back with its
  // keys sorted, a before b.
  EXPECT_EQ(out,
            "{\"id\":1,\"ok\":true,\"value\":\"pong\"}\n"
            "{\"id\":2,\"ok\":false,\"error\":\"invalid args `reveal` for command `set_export_reveal`: invalid type: "
            "string \\\"yes\\\", expected a boolean\"}\n"
            "{\"id\":3,\"ok\":false,\"error\":\"Command Ping not found\"}\n"
            "{\"id\":null,\"ok\":false,\"error\":\"invalid JSON: [json.exception.parse_error.101] parse error at line "
            "1, column 2: syntax error while parsing value - invalid literal; last read: 'no'\"}\n"
            "{\"id\":null,\"ok\":false,\"error\":\"a request must be a JSON object\"}\n"
            "{\"id\":{\"a\":2,\"b\":1},\"ok\":true,\"value\":\"pong\"}\n");
}

TEST(Host, EveryLineIsValidUtf8JsonEvenForHostileInput) {
  std::string input = "{\"id\":1,\"cmd\":\"\xff\xfe\"}\n";                          // invalid UTF-8 in the name
  input += "{\"id\":2,\"cmd\":\"ping\",\"args\":" + std::string(5000, '[') + "\n";  // far too deep
  input += "\xc3\x28\n";                                                            // broken sequence alone
  input += "{\"id\":3,\"cmd\":\"n\\u00e9\\u0001\"}\n";                              // escapes in the name
  const std::string out = host_replies(input);
  std::size_t lines = 0, start = 0;
  while (start < out.size()) {
    const std::size_t end = out.find('\n', start);
    const std::string line = out.substr(start, end - start);
    EXPECT_TRUE(nlohmann::json::accept(line)) << line;
    start = end + 1;
    ++lines;
  }
  EXPECT_EQ(lines, 4u);
  EXPECT_NE(out.find("nested more than"), std::string::npos);
  // The accented letter comes back as its two UTF-8 bytes, while the control character stays
  // escaped.
  EXPECT_NE(out.find("Command n\xc3\xa9\\u0001 not found"), std::string::npos);
}

}  // namespace
