// One process per data folder, through build/brindlemar-host: a second process on the same folder
// is refused before it reads a request, the first keeps serving, and the folder is free again
// once the first has ended, also when it was killed.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "support/host_process.h"
#include "support/sqlite_file.h"
#include "support/test_db.h"

namespace brindlemar {
namespace {

struct Finished {
  int status = -1;  // exit status, or -1 when it did not exit normally
  std::string out;
  std::string err;
};

// Runs one host to its end with one ping request on its input.
Finished ping_host(const std::filesystem::path& data_dir, const std::filesystem::path& scratch) {
  const auto in = scratch / "in.jsonl", out = scratch / "out.txt", err = scratch / "err.txt";
  std::ofstream(in) << "{\"id\":1,\"cmd\":\"ping\",\"args\":{}}\n";
  const std::string command = std::string("'") + BRINDLEMAR_HOST_PATH + "' --data-dir '" + data_dir.string() + "' < '" +
                              in.string() + "' > '" + out.string() + "' 2> '" + err.string() + "'";
  const int raw = std::system(command.c_str());
  Finished finished;
  if (raw != -1 && WIFEXITED(raw)) finished.status = WEXITSTATUS(raw);
  finished.out = testing::read_file_bytes(out);
  finished.err = testing::read_file_bytes(err);
  return finished;
}

const nlohmann::json kPong = nlohmann::json::parse(R"({"id":1,"ok":true,"value":"pong"})");

TEST(DataDirLock, ASecondHostIsRefusedWhileTheFirstServes) {
  testing::TempDir dir;
  const auto data = dir.path() / "data";
  auto first = std::make_unique<testing::HostProcess>(data);
  ASSERT_EQ(first->request("ping")["value"], "pong");

  const Finished second = ping_host(data, dir.path());
  EXPECT_NE(second.status, 0);
  EXPECT_EQ(second.out, "") << "no request may be read or answered";
  EXPECT_EQ(second.err, "Another Brindlemar process is already using the data folder \"" + data.string() + "\"\n");
  EXPECT_EQ(first->request("ping")["value"], "pong");
  EXPECT_EQ(first->request("create_trust", {{"name", "F"}, {"trustType", "living"}})["ok"], true);

  // Ended normally: the folder is free for the next process.
  first.reset();
  const Finished third = ping_host(data, dir.path());
  EXPECT_EQ(third.status, 0) << third.err;
  EXPECT_EQ(nlohmann::json::parse(third.out), kPong);
}

TEST(DataDirLock, AKilledHostLeavesNoStaleLock) {
  testing::TempDir dir;
  const auto data = dir.path() / "data";
  testing::HostProcess first(data);
  ASSERT_EQ(first.request("ping")["value"], "pong");
  ASSERT_EQ(::kill(first.pid(), SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(first.pid(), &status, 0), first.pid());

  const Finished next = ping_host(data, dir.path());
  EXPECT_EQ(next.status, 0) << next.err;
  EXPECT_EQ(nlohmann::json::parse(next.out), kPong);
}

// Folders are told apart: a host on another folder runs beside the first.
TEST(DataDirLock, OtherFoldersAreNotAffected) {
  testing::TempDir dir;
  testing::HostProcess first(dir.path() / "one");
  ASSERT_EQ(first.request("ping")["value"], "pong");
  const Finished other = ping_host(dir.path() / "two", dir.path());
  EXPECT_EQ(other.status, 0) << other.err;
  EXPECT_EQ(nlohmann::json::parse(other.out), kPong);
}

}  // namespace
}  // namespace brindlemar
