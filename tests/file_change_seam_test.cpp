// The file change seam through build/brindlemar-host: counted from the reply a test names, a
// kill ends the host right after the Nth change, a failure answers the request with an error and
// leaves nothing of it, and the trace names the change met.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <nlohmann/json.hpp>

#include "platform/file_changes.h"
#include "support/host_process.h"
#include "support/sqlite_file.h"

using brindlemar::testing::HostFolder;
using brindlemar::testing::HostProcess;
using nlohmann::json;
namespace fs = std::filesystem;

namespace brindlemar {
namespace {

// Starts a second host on the same folder with no seam variable, so no fault applies and the count
// is what a fresh process reads back from disk.
std::size_t trust_count(const fs::path& data) {
  HostProcess host(data);
  return host.value("get_trusts").size();
}

const json kTrust = {{"name", "Family"}, {"trustType", "living"}};

TEST(FileChangeSeam, AKillEndsTheHostAtTheNthChangeAndTheTraceNamesIt) {
  HostFolder dir;
  const fs::path data = dir.data(), trace = dir.path() / "trace";
  HostProcess host(data, {.variables = testing::file_change_seam(trace, "kill:1")});
  // Changes are counted from this first reply, so whatever the host writes while starting up
  // cannot use up kill:1.
  ASSERT_TRUE(host.request("get_trusts")["ok"]);
  // Sent without waiting for an answer, since the kill is expected to end the host before it
  // replies.
  host.send("create_trust", kTrust);
  EXPECT_FALSE(host.read_line()) << "the host answered after its first change";
  EXPECT_EQ(host.wait(), kFileChangeStopExitCode);
  // The first change of a write transaction makes its journal.
  EXPECT_EQ(testing::read_file_bytes(trace), "reached create 1\n");
  EXPECT_EQ(trust_count(data), 0u);
}

TEST(FileChangeSeam, AFailedChangeAnswersTheRequestWithAnErrorAndLeavesNothing) {
  HostFolder dir;
  const fs::path data = dir.data(), trace = dir.path() / "trace";
  // All three positions fall inside the create, which makes more than two changes. A round leaves
  // no trust behind, so the next one starts from the same empty state.
  for (const char* fault : {"fail:1", "fail:2", "fail:3"}) {
    {
      // The inner block ends this host before the trace is read and before trust_count opens the
      // same folder with another.
      HostProcess host(data, {.variables = testing::file_change_seam(trace, fault)});
      ASSERT_TRUE(host.request("get_trusts")["ok"]);
      const json reply = host.request("create_trust", kTrust);
      EXPECT_FALSE(reply["ok"]) << fault << ": " << reply.dump();
      EXPECT_TRUE(host.request("get_trusts")["ok"]) << fault << ": the host goes on";
    }
    EXPECT_TRUE(testing::read_file_bytes(trace).starts_with("reached ")) << fault;
    EXPECT_EQ(trust_count(data), 0u) << fault;
    // Without this, the next round's check for "reached" could be met by lines from an earlier
    // fault.
    fs::remove(trace);
  }
}

TEST(FileChangeSeam, WithoutAFaultEveryReplyCountsTheChangesSoFar) {
  HostFolder dir;
  const fs::path data = dir.data(), trace = dir.path() / "trace";
  {
    HostProcess host(data, {.variables = testing::file_change_seam(trace)});
    ASSERT_TRUE(host.request("get_trusts")["ok"]);
    ASSERT_TRUE(host.request("create_trust", kTrust)["ok"]);
    ASSERT_TRUE(host.request("get_trusts")["ok"]);
  }
  const std::string text = testing::read_file_bytes(trace);
  // Counting starts after the first reply: the create's changes, then none more for the read.
  ASSERT_TRUE(text.starts_with("reply ")) << text;
  // Skips the six characters of "reply "; stoull stops at the line's end. If the trace begins
  // "reply 7", changes is 7, and the later read must add another line beginning "reply 7".
  const std::uint64_t changes = std::stoull(text.substr(6));
  EXPECT_GT(changes, 2u) << text;
  EXPECT_NE(text.find("\nreply " + std::to_string(changes)), std::string::npos) << text;
  EXPECT_EQ(text.find("reached"), std::string::npos) << text;
  EXPECT_EQ(trust_count(data), 1u);
}

TEST(FileChangeSeam, AVariableThatCannotBeHonouredStopsTheHost) {
  HostFolder dir;
  // Refused forms: a missing, zero or non-numeric position, an unknown word, a repeated item, two
  // kills, a kill mixed with a fail, and an empty item before or after a comma.
  for (const char* fault : {"kill", "kill:0", "stop:3", "fail:x", "noexchange,noexchange", "kill:1,kill:2",
                            "kill:1,fail:2", "fail:2,fail:2", "noexchange,", ",kill:1", "exchange"}) {
    HostProcess host(dir.data(), {.variables = {{kFileChangeFaultVariable, fault}}});
    EXPECT_EQ(host.wait(), 2) << fault;
  }
}

TEST(FileChangeSeam, TheFaultVariableTakesItsForms) {
  // The first position goes to at and further fail positions to also_failing. With noexchange
  // alone, at stays 0, which names no change because positions start at 1.
  const struct {
    const char* text;
    FileChangeFault fault;
    std::uint64_t at;
    std::vector<std::uint64_t> also_failing;
    bool no_exchange;
  } cases[] = {
      {"kill:3", FileChangeFault::Kill, 3, {}, false},
      {"fail:2", FileChangeFault::Fail, 2, {}, false},
      {"noexchange", FileChangeFault::Kill, 0, {}, true},
      {"noexchange,kill:4", FileChangeFault::Kill, 4, {}, true},
      {"fail:5,noexchange", FileChangeFault::Fail, 5, {}, true},
      {"fail:5,fail:7,fail:9", FileChangeFault::Fail, 5, {7, 9}, false},
  };
  for (const auto& c : cases) {
    ::setenv(kFileChangeFaultVariable, c.text, 1);
    // The variable is set only around this read and cleared before the assertions, as a failing
    // ASSERT would return from the test with it still set.
    const auto seam = file_change_seam_from_environment();
    ::unsetenv(kFileChangeFaultVariable);
    ASSERT_TRUE(seam && *seam) << c.text;
    EXPECT_EQ((*seam)->fault, c.fault) << c.text;
    EXPECT_EQ((*seam)->at, c.at) << c.text;
    EXPECT_EQ((*seam)->also_failing, c.also_failing) << c.text;
    EXPECT_EQ((*seam)->no_exchange, c.no_exchange) << c.text;
  }
}

TEST(FileChangeSeam, WithoutSwapsAnExportOverAnOlderFileRenamesOverIt) {
  HostFolder dir;
  const fs::path data = dir.data(), trace = dir.path() / "trace", target = dir.path() / "terms.json";
  std::string trust;
  {
    HostProcess host(data);
    trust = host.value("create_trust", kTrust)["id"];
  }
  // The kinds of the export's changes, each met by a kill of its own.
  auto changes_of_the_export = [&](const std::string& mode) {
    std::vector<std::string> kinds;
    // Each pass kills a new host one change later, until n passes the export's last change and a
    // reply arrives. An export of five changes gives five kinds and ends at n = 6; the bound of
    // 100 stops a loop that never gets a reply.
    for (int n = 1; n < 100; ++n) {
      // A killed export may already have replaced the target, so the older file is put back each
      // time. "old" is not valid JSON, so the check after a reply also proves the replacement.
      testing::write_bytes(target, "old");
      fs::remove(trace);
      const std::string fault = mode + "kill:" + std::to_string(n);
      HostProcess host(data, {.variables = testing::file_change_seam(trace, fault.c_str())});
      EXPECT_TRUE(host.request("get_trusts")["ok"]);
      host.send("export_terms_json_to_file", {{"trustId", trust}, {"outputPath", target.string()}});
      if (auto line = host.read_line()) {
        EXPECT_EQ(json::parse(*line).value("ok", false), true) << fault << ": " << *line;
        EXPECT_TRUE(json::accept(testing::read_file_bytes(target))) << fault;
        break;
      }
      host.wait();
      const std::string traced = testing::read_file_bytes(trace);
      // Takes the word after the eight characters of "reached ": in "reached create 1" the next
      // space is at 14, so six characters from 8 give "create".
      kinds.push_back(traced.substr(8, traced.find(' ', 8) - 8));
    }
    return kinds;
  };
  const auto swapped = changes_of_the_export("");
  const auto renamed = changes_of_the_export("noexchange,");
  // An export over an existing file swaps it in with one exchange; with noexchange, one rename
  // must appear and no exchange.
  EXPECT_EQ(std::count(swapped.begin(), swapped.end(), "exchange"), 1) << fmt::format("{}", fmt::join(swapped, " "));
  EXPECT_EQ(std::count(renamed.begin(), renamed.end(), "exchange"), 0) << fmt::format("{}", fmt::join(renamed, " "));
  EXPECT_EQ(std::count(renamed.begin(), renamed.end(), "rename"), 1) << fmt::format("{}", fmt::join(renamed, " "));
}

}  // namespace
}  // namespace brindlemar
