// A write that answered success survives a power loss: through build/brindlemar-host with the
// file change seam's trace, every folder that gained or lost an entry during a command (the
// database's journal, made and deleted by each commit) is flushed before the command's reply.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/file_changes.h"
#include "support/host_process.h"
#include "support/sqlite_file.h"
#include "support/test_db.h"

using brindlemar::testing::HostProcess;
using brindlemar::testing::TempDir;
using nlohmann::json;
namespace fs = std::filesystem;

namespace brindlemar {
namespace {

TEST(CommitDurability, EveryCommitFlushesTheFolderItsJournalLeftBeforeTheReply) {
  TempDir dir;
  const fs::path trace = dir.path() / "trace";
  {
    ::setenv(kFileChangeFromReplyVariable, "1", 1);
    ::setenv(kFileChangeTraceVariable, trace.c_str(), 1);
    HostProcess host(dir.path() / "data");
    ::unsetenv(kFileChangeFromReplyVariable);
    ::unsetenv(kFileChangeTraceVariable);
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
