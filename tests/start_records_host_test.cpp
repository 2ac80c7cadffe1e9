// The start-up's clean-up of the records in the data folder, through the host: records planted
// in `pending-claims` and `pending-writes` remove nothing but the program's own kind of file (its
// temporary and copy names, in the folders it makes them in, the user's own, reached through no
// folder another user may change), while a copy or a temporary file a crash left behind goes.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/data_dir_lock.h"
#include "platform/files.h"
#include "support/host_process.h"
#include "support/ordinary_user.h"
#include "support/sqlite_file.h"

namespace brindlemar {
namespace {

namespace fs = std::filesystem;

constexpr const char* kCopyPrefix = "0f8fad5b-d9cb-469f-a165-70867728950e_";

class StartRecords : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::HostProcess host(folder_.data());
    host.value("get_lock_state");
  }
  fs::path data() const { return folder_.data(); }
  fs::path place(const std::string& name) const { return folder_.path() / name; }

  // A record of `folder_name` under a fresh id: 16 lowercase hex digits, as the program names them.
  std::string plant(const char* folder_name, const std::string& text) {
    const std::string id = fmt_id(next_id_++);
    testing::write_bytes(data() / folder_name / id, text);
    return id;
  }
  static std::string fmt_id(int n) {
    std::string id = std::to_string(n);
    return std::string(16 - id.size(), 'a') + id;
  }
  // A file holding its own path, made with `owner` (root's tests can hand one to another user).
  static fs::path file(const fs::path& path, std::optional<uid_t> owner = {}) {
    fs::create_directories(path.parent_path());
    testing::write_bytes(path, path.string());
    if (owner) EXPECT_EQ(::chown(path.c_str(), *owner, *owner), 0);
    return path;
  }
  // Gives the file a status change now, as a file made or renamed now has.
  static void touch(const fs::path& path) {
    struct stat st {};
    ASSERT_EQ(::lstat(path.c_str(), &st), 0) << path;
    ASSERT_EQ(::chmod(path.c_str(), st.st_mode & 07777), 0) << path;
  }
  static void restart_host(const fs::path& data) {
    testing::HostProcess host(data);
    host.value("get_lock_state");
  }

  testing::HostFolder folder_;
  int next_id_ = 1;
};

// A folder that everyone may write, without the sticky bit: another user's where the test may
// hand it over (it runs as root), else the test user's own.
fs::path open_folder(const fs::path& path) {
  fs::create_directories(path);
  if (::geteuid() == 0) EXPECT_EQ(::chown(path.c_str(), testing::kNobody, testing::kNobody), 0);
  EXPECT_EQ(::chmod(path.c_str(), 0777), 0);
  return path;
}

TEST_F(StartRecords, PlantedRecordsRemoveNothingButTheProgramsOwnFiles) {
  auto copy_name = [](const char* name) { return std::string(kCopyPrefix) + name; };
  fs::create_directories(place("real"));
  fs::create_symlink(place("real"), place("linked"));
  file(place("documents") / copy_name("older.pdf"));
  file(place("documents/older-export.pdf"));
  // Files a claim record names, each of which must stay, and the path the record gives.
  struct Named {
    fs::path file;
    fs::path recorded;
  };
  std::vector<Named> claimed_kept = {
      {data() / "brindlemar.db", {}},
      {data() / kDataDirLockFileName, {}},
      {file(place("notes/letter.txt")), {}},
      {file(data() / "documents" / copy_name("in-data.pdf")), {}},
      {file(open_folder(place("shared")) / "documents" / copy_name("through-open.pdf")), {}},
      {file(place("real/documents") / copy_name("behind-link.pdf")),
       place("linked/documents") / copy_name("behind-link.pdf")},
  };
  if (::geteuid() == 0)
    claimed_kept.push_back({file(place("others/documents") / copy_name("theirs.pdf"), testing::kNobody), {}});
  for (const Named& named : claimed_kept) {
    const fs::path recorded = named.recorded.empty() ? named.file : named.recorded;
    plant(kPendingClaimsFolder, recorded.string());
    // As a backup's copy claimed by a backup that is not there.
    plant(kPendingClaimsFolder, recorded.string() + "\n" + place("missing.json").string() + "\n1:2");
  }

  // Temporary files under the writer's own names, each of which must stay.
  std::vector<Named> temporaries_kept;
  auto temporary_in = [&](const fs::path& folder, const fs::path& recorded_folder, std::optional<uid_t> owner = {}) {
    const std::string id = fmt_id(next_id_++);
    const std::string name = ".brindlemar-" + id + ".tmp";
    const fs::path made = file(folder / name, owner);
    testing::write_bytes(data() / kPendingWritesFolder / id, (recorded_folder / name).string());
    return made;
  };
  std::vector<fs::path> kept_temporaries = {
      temporary_in(data(), data()),
      temporary_in(open_folder(place("shared-tmp")), place("shared-tmp")),
      temporary_in(place("real"), place("linked")),
  };
  if (::geteuid() == 0) kept_temporaries.push_back(temporary_in(place("others"), place("others"), testing::kNobody));
  // A record naming a file not of the writer's naming.
  plant(kPendingWritesFolder, (data() / "brindlemar.db").string());

  // What a crash leaves of the program's own: a copy no row names and a temporary file.
  const fs::path left_copy = file(place("documents") / copy_name("left.pdf"));
  plant(kPendingClaimsFolder, left_copy.string());
  const fs::path left_temporary = temporary_in(place("notes"), place("notes"));

  // Every file made or named after its record, as the program's own are, so no file stays only
  // for being older than its record; one of the user's own copy-named files stays for just that.
  for (const Named& named : claimed_kept) touch(named.file);
  for (const fs::path& path : kept_temporaries) touch(path);
  touch(left_copy);
  touch(left_temporary);
  const fs::path older = place("documents") / copy_name("older.pdf");
  plant(kPendingClaimsFolder, older.string());
  plant(kPendingClaimsFolder,
        place("documents/older-export.pdf").string() + "\n" + place("missing.json").string() + "\n1:2");
  claimed_kept.push_back({older, {}});
  claimed_kept.push_back({place("documents/older-export.pdf"), {}});

  restart_host(data());
  for (const Named& named : claimed_kept) EXPECT_TRUE(fs::exists(named.file)) << named.file << " was removed";
  for (const fs::path& path : kept_temporaries) EXPECT_TRUE(fs::exists(path)) << path << " was removed";
  EXPECT_FALSE(fs::exists(left_copy)) << "a copy no row names goes";
  EXPECT_FALSE(fs::exists(left_temporary)) << "a temporary file a crash left goes";
  EXPECT_TRUE(fs::is_empty(data() / kPendingClaimsFolder));
  EXPECT_TRUE(fs::is_empty(data() / kPendingWritesFolder));
}

}  // namespace
}  // namespace brindlemar
