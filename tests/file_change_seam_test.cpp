// The file change seam through build/brindlemar-host: counted from the reply a test names, a
// kill ends the host right after the Nth change, a failure answers the request with an error and
// leaves nothing of it, and the trace names the change met.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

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

std::size_t trust_count(const fs::path& data) {
  HostProcess host(data);
  return host.value("get_trusts").size();
}

const json kTrust = {{"name", "Family"}, {"trustType", "living"}};

TEST(FileChangeSeam, AKillEndsTheHostAtTheNthChangeAndTheTraceNamesIt) {
  HostFolder dir;
  const fs::path data = dir.data(), trace = dir.path() / "trace";
  HostProcess host(data, {.variables = testing::file_change_seam(trace, "kill:1")});
  ASSERT_TRUE(host.request("get_trusts")["ok"]);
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
  for (const char* fault : {"fail:1", "fail:2", "fail:3"}) {
    {
      HostProcess host(data, {.variables = testing::file_change_seam(trace, fault)});
      ASSERT_TRUE(host.request("get_trusts")["ok"]);
      const json reply = host.request("create_trust", kTrust);
      EXPECT_FALSE(reply["ok"]) << fault << ": " << reply.dump();
      EXPECT_TRUE(host.request("get_trusts")["ok"]) << fault << ": the host goes on";
    }
    EXPECT_TRUE(testing::read_file_bytes(trace).starts_with("reached ")) << fault;
    EXPECT_EQ(trust_count(data), 0u) << fault;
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
  const std::uint64_t changes = std::stoull(text.substr(6));
  EXPECT_GT(changes, 2u) << text;
  EXPECT_NE(text.find("\nreply " + std::to_string(changes)), std::string::npos) << text;
  EXPECT_EQ(text.find("reached"), std::string::npos) << text;
  EXPECT_EQ(trust_count(data), 1u);
}

TEST(FileChangeSeam, AVariableThatCannotBeHonouredStopsTheHost) {
  HostFolder dir;
  for (const char* fault : {"kill", "kill:0", "stop:3", "fail:x"}) {
    HostProcess host(dir.data(), {.variables = {{kFileChangeFaultVariable, fault}}});
    EXPECT_EQ(host.wait(), 2) << fault;
  }
}

}  // namespace
}  // namespace brindlemar
