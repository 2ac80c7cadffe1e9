// A write that answered success survives a power loss: through build/brindlemar-host with the
// file change seam's trace, every folder that gained or lost an entry during a command (the
// database's journal, made and deleted by each commit) is flushed before the command's reply.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "support/host_process.h"
#include "support/sqlite_file.h"

using brindlemar::testing::HostFolder;
using brindlemar::testing::HostProcess;
using nlohmann::json;
namespace fs = std::filesystem;

namespace brindlemar {
namespace {

TEST(CommitDurability, EveryCommitFlushesTheFolderItsJournalLeftBeforeTheReply) {
  HostFolder dir;
  const fs::path trace = dir.path() / "trace";
  {
    HostProcess host(dir.data(), {.variables = testing::file_change_seam(trace)});
    host.value("get_trusts");
    const std::string trust = host.value("create_trust", {{"name", "Family"}, {"trustType", "living"}})["id"];
    host.value("update_trust", {{"id", trust}, {"name", "Renamed"}});
    host.value("delete_trust", {{"id", trust}});
  }
  const std::string text = testing::read_file_bytes(trace);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3) << text;
  EXPECT_EQ(text.find("unflushed"), std::string::npos) << "a commit answered before its folder was flushed:\n" << text;
}

}  // namespace
}  // namespace brindlemar
