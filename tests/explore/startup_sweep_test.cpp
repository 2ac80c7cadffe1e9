// Fault sweeps of the start-up's clean-up of each record folder: a folder left by a crash with
// pending-write records (a temporary file beside a user's file) or claim records (an import's
// copy no row names, an export's copy whose backup never took its place, and copies a row or a
// backup in place still name) is started with its Nth change from the start ending the host, and
// in a second pass failing, for N = 1, 2, ... until the start answers without meeting N. After
// each, a clean start follows, and then:
//   left behind goes       every abandoned file is gone, and no record is left;
//   nothing else goes      every file a row or a backup names, and the user's, is there as it was;
//   whole state            the database passes its integrity check and reads as before.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "explore/explore_summary.h"
#include "explore/sweep_world.h"
#include "platform/file_changes.h"
#include "platform/files.h"
#include "support/sqlite_file.h"

namespace brindlemar::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr const char* kCopyPrefix = "0f8fad5b-d9cb-469f-a165-70867728950e_";

struct Leftovers {
  std::vector<fs::path> abandoned;       // must be gone after a clean start
  std::map<fs::path, std::string> kept;  // must be there with these bytes
  // After each restore of the world, whose copies of the files are new ones: brings back what
  // names a file by its identity.
  std::function<void()> restored = [] {};
};

// The files a restore of the world copied after their records take a status change now, as the
// program makes or names a file after its record: the order a crash leaves.
void named_after_records(const Leftovers& left) {
  for (const fs::path& path : left.abandoned) fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
  for (const auto& [path, bytes] : left.kept) fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
}

// A record as the program writes it, under a fresh id, before the file it names is made.
void record(const fs::path& data, const char* folder, const std::string& id, const std::string& text) {
  testing::write_bytes(data / folder / id, text);
}

fs::path made(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  testing::write_bytes(path, bytes);
  return path;
}

std::string identity_of(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return fmt::format("{}:{}", st.st_dev, st.st_ino);
}

Leftovers pending_writes(SweepWorld& world) {
  Leftovers left;
  const fs::path out = world.out();
  left.kept[made(out / "report.pdf", "the user's own")] = "the user's own";
  for (const char* id : {"00000000000000a1", "00000000000000a2"}) {
    const fs::path temporary = out / fmt::format(".brindlemar-{}.tmp", id);
    record(world.data(), kPendingWritesFolder, id, temporary.string());
    left.abandoned.push_back(made(temporary, "half a report"));
  }
  return left;
}

Leftovers claims(SweepWorld& world) {
  Leftovers left;
  const fs::path backups = world.out() / "backups", documents = backups / "documents";
  const fs::path backup = made(backups / "full.json", "{}");
  // An import's copy no row names, and one a document row names.
  const fs::path unnamed = documents / (std::string(kCopyPrefix) + "unnamed.pdf");
  const fs::path named = documents / (std::string(kCopyPrefix) + "named.pdf");
  record(world.data(), kPendingClaimsFolder, "00000000000000b1", unnamed.string());
  record(world.data(), kPendingClaimsFolder, "00000000000000b2", named.string());
  // An export's copies: one whose backup never took its name, one whose backup is in place.
  const fs::path orphan = documents / "deed.pdf", carried = documents / "will.pdf";
  record(world.data(), kPendingClaimsFolder, "00000000000000b3",
         fmt::format("{}\n{}\n{}", orphan.string(), (backups / "never.json").string(), "1:2"));
  const fs::path data = world.data();
  left.restored = [data, carried, backup] {
    record(data, kPendingClaimsFolder, "00000000000000b4",
           fmt::format("{}\n{}\n{}", carried.string(), backup.string(), identity_of(backup)));
  };
  left.abandoned = {made(unnamed, "copy"), made(orphan, "copy")};
  left.kept[made(named, "named")] = "named";
  left.kept[made(carried, "carried")] = "carried";
  left.kept[backup] = "{}";
  testing::RawFile(world.db())
      .exec("UPDATE documents SET file_path = '" + named.string() +
            "' WHERE id = (SELECT id FROM documents ORDER BY id LIMIT 1)");
  return left;
}

// A start of the host on `data` with `fault` ("kill:3"; none when empty) counted from the very
// start, which reads its lock state as the page does. The trace it wrote.
std::string start_with_fault(const fs::path& data, const std::string& fault, const fs::path& trace) {
  fs::remove(trace);
  if (!fault.empty()) ::setenv(kFileChangeFaultVariable, fault.c_str(), 1);
  ::setenv(kFileChangeFromReplyVariable, "0", 1);
  ::setenv(kFileChangeTraceVariable, trace.c_str(), 1);
  {
    testing::HostProcess host(data);
    ::unsetenv(kFileChangeFaultVariable);
    ::unsetenv(kFileChangeFromReplyVariable);
    ::unsetenv(kFileChangeTraceVariable);
    host.send("get_lock_state", json::object());
    (void)host.read_line();
  }
  return testing::read_file_bytes(trace);
}

struct RecordFolderSweep {
  const char* name;
  std::function<Leftovers(SweepWorld&)> leave;
};

class StartupSweep : public ::testing::TestWithParam<RecordFolderSweep> {};

void PrintTo(const RecordFolderSweep& sweep, std::ostream* os) { *os << sweep.name; }

TEST_P(StartupSweep, EveryKillAndEveryFailureOfTheCleanUpLeavesNothingBehind) {
  SweepWorld world;
  const Leftovers left = GetParam().leave(world);
  world.save();
  left.restored();
  named_after_records(left);
  std::string state_before;
  {
    testing::HostProcess host(world.data());
    host.value("get_lock_state");
    state_before = world.state(host, world.db(), Terms::Compared);
  }
  const fs::path trace = world.root() / "startup-trace";

  auto start = [&](const std::string& fault) {
    world.restore();
    left.restored();
    named_after_records(left);
    return start_with_fault(world.data(), fault, trace).find("reached ") != std::string::npos;
  };
  auto check = [&](const std::string& fault) {
    SCOPED_TRACE(fault.empty() ? std::string("no fault") : fault);
    testing::HostProcess host(world.data());
    EXPECT_EQ(host.request("get_lock_state")["ok"], true);
    for (const fs::path& path : left.abandoned) EXPECT_FALSE(fs::exists(path)) << "[left behind goes] " << path;
    for (const char* folder : {kPendingWritesFolder, kPendingClaimsFolder})
      EXPECT_TRUE(fs::is_empty(world.data() / folder)) << "[left behind goes] a record in " << folder;
    for (const auto& [path, bytes] : left.kept)
      EXPECT_EQ(fs::exists(path) ? testing::read_file_bytes(path) : "<gone>", bytes) << "[nothing else goes] " << path;
    {
      testing::RawFile file(world.db());
      EXPECT_EQ(testing::query_value(file.conn(), "PRAGMA integrity_check"), "ok") << "[whole state]";
    }
    EXPECT_EQ(world.state(host, world.db(), Terms::Compared), state_before) << "[whole state]";
  };

  ASSERT_FALSE(start(""));
  check("");
  if (HasFailure()) return;
  std::uint64_t kill_points = 0, error_points = 0;
  for (const char* mode : {"kill", "fail"}) {
    for (std::uint64_t n = 1;; ++n) {
      ASSERT_LT(n, 500u) << "the start never ran to its end";
      const std::string fault = fmt::format("{}:{}", mode, n);
      if (!start(fault)) break;
      ++(std::string(mode) == "kill" ? kill_points : error_points);
      check(fault);
      if (HasFailure()) return;
    }
  }
  EXPECT_GT(kill_points, left.abandoned.size()) << "the sweep met fewer changes than the clean-up makes";
  print_sweep_summary(GetParam().name, kill_points, error_points);
}

const RecordFolderSweep kRecordFolders[] = {
    {"start-up clean-up of pending writes", pending_writes},
    {"start-up clean-up of claims", claims},
};

INSTANTIATE_TEST_SUITE_P(RecordFolders, StartupSweep, ::testing::ValuesIn(kRecordFolders), [](const auto& info) {
  std::string name = info.param.name;
  for (char& c : name)
    if (c == ' ' || c == '-') c = '_';
  return name;
});

// Kept case: the clean-up's removal of an abandoned file that failed (EIO at its unlink) dropped
// the record all the same, so the file stayed for good. The record now stays until the file is
// gone and its folder flushed, and the next start removes the file.
TEST(StartupRegression, AFailedRemovalKeepsItsRecordForTheNextStart) {
  for (const RecordFolderSweep& sweep : kRecordFolders) {
    SCOPED_TRACE(sweep.name);
    SweepWorld world;
    const Leftovers left = sweep.leave(world);
    world.save();
    const fs::path trace = world.root() / "startup-trace";
    bool failed_unlink = false;
    for (int n = 1; n < 50 && !failed_unlink; ++n) {
      world.restore();
      left.restored();
      named_after_records(left);
      failed_unlink = start_with_fault(world.data(), "fail:" + std::to_string(n), trace).find("reached unlink ") !=
                      std::string::npos;
    }
    ASSERT_TRUE(failed_unlink) << "the clean-up removed nothing";
    EXPECT_TRUE(std::any_of(left.abandoned.begin(), left.abandoned.end(), [](const fs::path& p) {
      return fs::exists(p);
    })) << "the failed removal left no file behind";
    testing::HostProcess host(world.data());
    host.value("get_lock_state");
    for (const fs::path& path : left.abandoned) EXPECT_FALSE(fs::exists(path)) << path;
  }
}

}  // namespace
}  // namespace brindlemar::test
