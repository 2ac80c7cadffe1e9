#include "platform/files.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "platform/file_access.h"
#include "support/ordinary_user.h"

namespace brindlemar {
namespace {

namespace fs = std::filesystem;

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

class WriteFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("files_test_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "data");
    fs::create_directories(dir_ / "out");
    guards_.data_folder = dir_ / "data";
  }
  void TearDown() override {
    std::error_code ignored;
    fs::permissions(dir_, fs::perms::owner_all, ignored);
    fs::remove_all(dir_, ignored);
  }
  // Every name in the folder, so a temporary file left behind shows.
  std::vector<std::string> names(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(folder)) out.push_back(entry.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  fs::path dir_;
  WriteGuards guards_;
};

TEST_F(WriteFile, ReplacesTheTargetWholeThroughARenameAndFollowsALink) {
  const fs::path path = dir_ / "out" / "out.txt";
  ASSERT_TRUE(write_file(path, "a much longer first text", FileMode::Shared, guards_));
  struct stat before {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  ASSERT_TRUE(write_file(path, "short", FileMode::Shared, guards_));
  EXPECT_EQ(read_all(path), "short");
  struct stat after {};
  ASSERT_EQ(::stat(path.c_str(), &after), 0);
  EXPECT_NE(before.st_ino, after.st_ino) << "a new file renamed over the old one";
  EXPECT_EQ(names(dir_ / "out"), std::vector<std::string>{"out.txt"});
  EXPECT_TRUE(fs::is_empty(dir_ / "data" / kPendingWritesFolder)) << "the write's record is gone";

  // A link at the target stays a link; the file it names is replaced.
  const fs::path link = dir_ / "link.txt";
  fs::create_symlink(path, link);
  ASSERT_TRUE(write_file(link, "through the link", FileMode::Shared, guards_));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(read_all(path), "through the link");
}

// Pieces are gathered into writes of a bounded size: small ones past that bound, one of exactly
// that size and a larger one, empty ones between, must come out as their concatenation.
TEST_F(WriteFile, PiecesAreWrittenInOrderWhateverTheirSizes) {
  constexpr std::size_t kGathered = 256 * 1024;
  std::vector<std::string> texts;
  for (int i = 0; i < 60000; ++i) texts.push_back(std::to_string(i) + ",");
  texts.push_back("");
  texts.push_back(std::string(kGathered, 'x'));
  texts.push_back("tail");
  texts.push_back(std::string(kGathered * 3 + 7, 'y'));
  texts.push_back("");
  texts.push_back("end");
  std::vector<std::string_view> pieces(texts.begin(), texts.end());
  std::string whole;
  for (const std::string& t : texts) whole += t;
  const fs::path path = dir_ / "out" / "pieces.json";
  ASSERT_TRUE(write_file(path, pieces, FileMode::Private, guards_));
  EXPECT_TRUE(read_all(path) == whole);
  ASSERT_TRUE(write_file(path, std::span<const std::string_view>(), FileMode::Private, guards_));
  EXPECT_EQ(read_all(path), "") << "no pieces give an empty file";
}

TEST_F(WriteFile, ModesArePrivateOrFollowTheUmask) {
  const mode_t old_umask = ::umask(022);
  ASSERT_TRUE(write_file(dir_ / "out" / "private", "x", FileMode::Private, guards_));
  ASSERT_TRUE(write_file(dir_ / "out" / "shared", "x", FileMode::Shared, guards_));
  ::umask(027);
  ASSERT_TRUE(write_file(dir_ / "out" / "shared", "y", FileMode::Shared, guards_));
  ASSERT_TRUE(create_private_folder(dir_ / "out" / "made" / "documents"));
  ::umask(old_umask);
  auto mode = [](const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mode & 0777;
  };
  EXPECT_EQ(mode(dir_ / "out" / "private"), 0600u);
  EXPECT_EQ(mode(dir_ / "out" / "shared"), 0640u) << "a replaced file takes the umask in force";
  EXPECT_EQ(mode(dir_ / "out" / "made" / "documents"), 0700u);
}

TEST_F(WriteFile, FailuresCarryTheSystemMessageAndLeaveTheOldFile) {
  auto missing = write_file(dir_ / "no" / "such" / "folder.pdf", "x", FileMode::Shared, guards_);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");

  // A full disk, as a file size limit gives it: the old file stays whole, no temporary file.
  const fs::path path = dir_ / "out" / "big.pdf";
  const std::string old_text(4096, 'o');
  ASSERT_TRUE(write_file(path, old_text, FileMode::Shared, guards_));
  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  small.rlim_cur = 64 * 1024;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  auto full = write_file(path, std::string(1024 * 1024, 'n'), FileMode::Shared, guards_);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, old_handler);
  ASSERT_FALSE(full);
  EXPECT_EQ(full.error(), "File too large (os error 27)");
  EXPECT_TRUE(read_all(path) == old_text);
  EXPECT_EQ(names(dir_ / "out"), std::vector<std::string>{"big.pdf"});
}

// A file the user may not write is refused even where its folder would let a new file be
// renamed over it, as writing it in place would be.
TEST_F(WriteFile, AFileTheUserMayNotWriteIsRefusedAndKept) {
  const fs::path locked = dir_ / "out" / "locked.txt";
  ASSERT_TRUE(write_file(locked, "old", FileMode::Shared, guards_));
  fs::permissions(locked, fs::perms::owner_read);
  testing::hand_to_ordinary_user(dir_);
  {
    auto user = testing::OrdinaryUser::become();
    if (!user) GTEST_SKIP() << user.error();
    auto refused = write_file(locked, "new", FileMode::Shared, guards_);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Permission denied (os error 13)");
  }
  EXPECT_EQ(read_all(locked), "old");
  EXPECT_EQ(names(dir_ / "out"), std::vector<std::string>{"locked.txt"});
}

// Targets that are refused before anything is opened or written, each with its text.
TEST_F(WriteFile, RefusesTargetsThatAreNoPlaceForAnExport) {
  const fs::path data = dir_ / "data";
  std::ofstream(data / "brindlemar.db") << "DATABASE";
  std::ofstream(dir_ / "out" / "document.pdf") << "DOCUMENT";
  guards_.protected_files = {dir_ / "out" / "document.pdf"};
  ASSERT_EQ(::mkfifo((dir_ / "out" / "pipe").c_str(), 0600), 0);
  fs::create_symlink(data / "brindlemar.db", dir_ / "out" / "db-link");
  fs::create_directory_symlink(data, dir_ / "out" / "data-link");
  fs::create_hard_link(data / "brindlemar.db", dir_ / "out" / "db-hard-link");
  fs::create_symlink(dir_ / "out" / "document.pdf", dir_ / "out" / "document-link");

  struct Case {
    fs::path target;
    std::string error;
  };
  const Case cases[] = {
      {dir_ / "out" / "pipe", kNotRegularTargetText},
      {"/dev/null", kNotRegularTargetText},
      {dir_ / "out", "Is a directory (os error 21)"},
      {data / "brindlemar.db", kDataFolderTargetText},
      {data / "new-file.json", kDataFolderTargetText},
      {dir_ / "out" / ".." / "data" / "brindlemar.db", kDataFolderTargetText},
      {dir_ / "out" / "db-link", kDataFolderTargetText},
      {dir_ / "out" / "data-link" / "brindlemar.db", kDataFolderTargetText},
      {dir_ / "out" / "db-hard-link", kDataFolderTargetText},
      {dir_ / "out" / "document.pdf", kProtectedTargetText},
      {dir_ / "out" / "document-link", kProtectedTargetText},
  };
  for (const Case& c : cases) {
    const auto start = std::chrono::steady_clock::now();
    auto written = write_file(c.target, "NEW", FileMode::Shared, guards_);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << c.target;
    ASSERT_FALSE(written) << c.target;
    EXPECT_EQ(written.error(), c.error) << c.target;
  }
  EXPECT_EQ(read_all(data / "brindlemar.db"), "DATABASE");
  EXPECT_EQ(read_all(dir_ / "out" / "document.pdf"), "DOCUMENT");
  EXPECT_EQ(names(data), std::vector<std::string>{"brindlemar.db"}) << "a refused write leaves no record";
  // Copies are checked the same way.
  auto copied = copy_regular_file(dir_ / "out" / "document.pdf", dir_ / "out" / "db-hard-link", SourceLinks::Follow,
                                  FileMode::Private, guards_);
  ASSERT_FALSE(copied);
  EXPECT_EQ(copied.error(), kDataFolderTargetText);
}

// A thread swaps the target's folder with a link to a guarded folder while writes run: each
// write lands in the real folder or is refused, and nothing is ever written through the link.
TEST_F(WriteFile, AFolderSwappedForALinkIsNeverWrittenThrough) {
  const fs::path data = dir_ / "data";
  const fs::path documents = dir_ / "documents";
  fs::create_directories(documents);
  std::ofstream(data / "brindlemar.db") << "DATABASE";
  std::ofstream(documents / "deed.pdf") << "DOCUMENT";
  guards_.protected_files = {documents / "deed.pdf"};
  struct Case {
    fs::path linked;
    std::string name;
    std::string refusal;
  };
  const Case cases[] = {{data, "brindlemar.db", kDataFolderTargetText},
                        {data, "export.json", kDataFolderTargetText},
                        {documents, "deed.pdf", kProtectedTargetText}};
  constexpr int kTries = 1500;
  for (const Case& c : cases) {
    const fs::path folder = dir_ / "out" / ("swapped-" + c.name);
    const fs::path other = dir_ / "out" / ("other-" + c.name);
    fs::create_directories(folder);
    fs::create_directory_symlink(c.linked, other);
    std::atomic<bool> stop{false};
    std::thread swapper([&] {
      while (!stop.load()) ::renameat2(AT_FDCWD, folder.c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE);
    });
    int refused = 0;
    for (int i = 0; i < kTries; ++i) {
      auto result = write_file(folder / c.name, "NEW", FileMode::Shared, guards_);
      // Resolving the path while it changes can also find a name missing for a moment.
      if (!result && result.error() == c.refusal) ++refused;
      else if (!result) EXPECT_EQ(result.error(), "No such file or directory (os error 2)") << c.name;
    }
    stop = true;
    swapper.join();
    EXPECT_GT(refused, 0) << c.name << ": the swap was never seen";
  }
  EXPECT_EQ(read_all(data / "brindlemar.db"), "DATABASE");
  EXPECT_EQ(read_all(documents / "deed.pdf"), "DOCUMENT");
  EXPECT_EQ(names(data), (std::vector<std::string>{"brindlemar.db", kPendingWritesFolder}))
      << "no export and no temporary file in the data folder";
  EXPECT_TRUE(fs::is_empty(data / kPendingWritesFolder));
  EXPECT_EQ(names(documents), std::vector<std::string>{"deed.pdf"});
}

// A second mount of the data folder shows its files under another path; it is the same folder.
TEST_F(WriteFile, ASecondMountOfTheDataFolderIsRefused) {
  // A mount namespace of this process's own, so the mount is gone when the process is.
  if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    GTEST_SKIP() << "cannot make a mount namespace here: " << std::strerror(errno);
  const fs::path data = dir_ / "data";
  const fs::path mounted = dir_ / "out" / "mounted";
  fs::create_directories(data / "sub");
  fs::create_directories(mounted);
  std::ofstream(data / "brindlemar.db") << "DATABASE";
  if (::mount(data.c_str(), mounted.c_str(), nullptr, MS_BIND, nullptr) != 0)
    GTEST_SKIP() << "cannot mount the data folder a second time: " << std::strerror(errno);
  for (const fs::path& target : {mounted / "brindlemar.db", mounted / "new.json", mounted / "sub" / "new.json"}) {
    auto written = write_file(target, "NEW", FileMode::Shared, guards_);
    ASSERT_FALSE(written) << target;
    EXPECT_EQ(written.error(), kDataFolderTargetText) << target;
  }
  ::umount2(mounted.c_str(), MNT_DETACH);
  EXPECT_EQ(read_all(data / "brindlemar.db"), "DATABASE");
  EXPECT_EQ(names(data), (std::vector<std::string>{"brindlemar.db", "sub"}));
}

// Records planted in the records folder by someone else: only the writer's own records, and the
// temporary files they name by the writer's exact naming, are removed.
TEST_F(WriteFile, AbandonedTemporaryFilesAreRemovedAtTheNextStartAndNothingElse) {
  const fs::path data = dir_ / "data";
  const fs::path out = dir_ / "out";
  const fs::path records = data / kPendingWritesFolder;
  fs::create_directories(records);
  std::ofstream(data / "brindlemar.db") << "DATABASE";
  std::ofstream(out / "keep.txt") << "keep";
  std::ofstream(out / ".brindlemar-0123456789abcdef.tmp") << "half";
  std::ofstream(out / ".brindlemar-notes.tmp") << "the user's";
  std::ofstream(out / ".brindlemar-5555555555555555.tmp") << "named by no record of the writer";
  fs::create_symlink(data / "brindlemar.db", out / ".brindlemar-7777777777777777.tmp");
  const std::string db = (data / "brindlemar.db").string();
  struct Record {
    std::string name;
    std::string text;
  };
  const Record planted[] = {
      {"0123456789abcdef", (out / ".brindlemar-0123456789abcdef.tmp").string()},  // the writer's own
      {"1111111111111111", db},
      {"2222222222222222", db + std::string(1, '\0') + "/.brindlemar-2222222222222222.tmp"},
      {"3333333333333333", (out / ".brindlemar-3333333333333333.tmp" / ".." / "keep.txt").string()},
      {"4444444444444444", (out / ".." / "data" / "brindlemar.db").string()},
      {"4444444444444445", (out / ".brindlemar-notes.tmp").string()},
      {"not-a-record", (out / ".brindlemar-5555555555555555.tmp").string()},
      {"gone", (out / ".brindlemar-ffffffffffffffff.tmp").string()},
      {"7777777777777777", (out / ".brindlemar-7777777777777777.tmp").string()},
  };
  for (const Record& r : planted) std::ofstream(records / r.name, std::ios::binary) << r.text;
  fs::create_symlink(data / "brindlemar.db", records / "6666666666666666");
  // The writer makes its temporary file after its record (a status change stands for that here).
  fs::permissions(out / ".brindlemar-0123456789abcdef.tmp", fs::perms::owner_read | fs::perms::owner_write);
  remove_abandoned_temporary_files(data);
  EXPECT_EQ(read_all(data / "brindlemar.db"), "DATABASE");
  EXPECT_EQ(names(out),
            (std::vector<std::string>{".brindlemar-5555555555555555.tmp", ".brindlemar-7777777777777777.tmp",
                                      ".brindlemar-notes.tmp", "keep.txt"}));
  EXPECT_EQ(names(records), (std::vector<std::string>{"6666666666666666", "gone", "not-a-record"}))
      << "the writer's own records are gone, whatever they named; nothing else";
}

// A records folder that is a link leads somewhere this program never wrote: nothing there goes.
TEST_F(WriteFile, ALinkedRecordsFolderIsLeftAlone) {
  const fs::path elsewhere = dir_ / "elsewhere";
  fs::create_directories(elsewhere);
  for (int i = 0; i < 6; ++i) {
    const std::string id = fmt::format("{:016x}", i);
    const fs::path temporary = elsewhere / (".brindlemar-" + id + ".tmp");
    std::ofstream(temporary) << "someone's";
    std::ofstream(elsewhere / id) << temporary.string();
  }
  fs::create_directory_symlink(elsewhere, dir_ / "data" / kPendingWritesFolder);
  const auto before = names(elsewhere);
  remove_abandoned_temporary_files(dir_ / "data");
  EXPECT_EQ(names(elsewhere), before);
  EXPECT_EQ(before.size(), 12u);
}

TEST_F(WriteFile, SameContentComparesBytes) {
  std::ofstream(dir_ / "a") << std::string(200000, 'a');
  std::ofstream(dir_ / "b") << std::string(200000, 'a');
  std::ofstream(dir_ / "c") << std::string(199999, 'a') + "c";
  std::ofstream(dir_ / "d") << std::string(100, 'a');
  EXPECT_TRUE(same_content(dir_ / "a", dir_ / "b"));
  EXPECT_TRUE(same_content(dir_ / "a", dir_ / "a"));
  EXPECT_FALSE(same_content(dir_ / "a", dir_ / "c"));
  EXPECT_FALSE(same_content(dir_ / "a", dir_ / "d"));
  EXPECT_FALSE(same_content(dir_ / "a", dir_ / "missing"));
}

}  // namespace
}  // namespace brindlemar

namespace brindlemar {
namespace {

// A claim record's file goes at the next start unless a row names it; only a regular file at
// the exact absolute path recorded, never through a link, and every record goes.
TEST_F(WriteFile, UnclaimedFilesAreRemovedAtTheNextStartAndNothingElse) {
  const fs::path data = dir_ / "data";
  const fs::path out = dir_ / "documents";
  fs::create_directories(out);
  // Named as an import names its copies: the new document's id, then the file's name.
  auto copy = [](const char* name) { return std::string("0f8fad5b-d9cb-469f-a165-70867728950e_") + name; };
  std::ofstream(out / copy("unclaimed.pdf")) << "a copy whose import never committed";
  std::ofstream(out / copy("claimed.pdf")) << "a copy a row names";
  std::ofstream(out / "target.pdf") << "the user's";
  fs::create_symlink(out / "target.pdf", out / copy("link.pdf"));
  fs::create_directories(out / copy("folder.pdf"));
  std::vector<std::string> asked;
  {
    // Records as the import makes them, one a path, and one the program would never write.
    const ClaimRecord unclaimed(data, out / copy("unclaimed.pdf")), claimed(data, out / copy("claimed.pdf")),
        link(data, out / copy("link.pdf")), folder(data, out / copy("folder.pdf")),
        dotted(data, out / ".." / "documents" / "target.pdf"), relative(data, "target.pdf");
    EXPECT_TRUE(unclaimed.held() && claimed.held() && link.held() && folder.held());
    EXPECT_FALSE(dotted.held() || relative.held()) << "only an absolute path without dot components is recorded";
    ASSERT_TRUE(flush_claim_records(data));
    // A crash now: the records stay. A copy of them is put back after the objects go.
    fs::copy(data / kPendingClaimsFolder, dir_ / "saved-claims");
  }
  EXPECT_TRUE(fs::is_empty(data / kPendingClaimsFolder)) << "a record goes with its object";
  fs::remove(data / kPendingClaimsFolder);
  fs::copy(dir_ / "saved-claims", data / kPendingClaimsFolder);
  // The copies take their names after their claims are written (a status change, as a rename).
  for (const char* name : {"unclaimed.pdf", "claimed.pdf"})
    fs::permissions(out / copy(name), fs::perms::owner_read | fs::perms::owner_write);
  remove_unclaimed_files(data, [&](const std::string& path) {
    asked.push_back(fs::path(path).filename().string());
    return fs::path(path).filename() == copy("claimed.pdf") ? CopyClaim::Claimed : CopyClaim::Unclaimed;
  });
  std::sort(asked.begin(), asked.end());
  EXPECT_EQ(asked, (std::vector<std::string>{copy("claimed.pdf"), copy("folder.pdf"), copy("link.pdf"),
                                             copy("unclaimed.pdf")}));
  EXPECT_EQ(names(out),
            (std::vector<std::string>{copy("claimed.pdf"), copy("folder.pdf"), copy("link.pdf"), "target.pdf"}));
  EXPECT_EQ(read_all(out / "target.pdf"), "the user's");
  EXPECT_TRUE(fs::is_empty(data / kPendingClaimsFolder));
}

// A copy whose row cannot be looked up stays with its record, so a later start that can read the
// database still removes it: without the record it would stay for good.
TEST_F(WriteFile, ACopyWhoseRowCannotBeLookedUpKeepsItsRecordForTheNextStart) {
  const fs::path data = dir_ / "data";
  const fs::path out = dir_ / "documents";
  fs::create_directories(out);
  const std::string name = "0f8fad5b-d9cb-469f-a165-70867728950e_deed.pdf";
  {
    const ClaimRecord record(data, out / name);
    ASSERT_TRUE(record.held());
    ASSERT_TRUE(flush_claim_records(data));
    fs::copy(data / kPendingClaimsFolder, dir_ / "saved-claims");
  }
  fs::remove(data / kPendingClaimsFolder);
  fs::copy(dir_ / "saved-claims", data / kPendingClaimsFolder);
  std::ofstream(out / name) << "a copy whose import never committed";
  remove_unclaimed_files(data, [](const std::string&) { return CopyClaim::Unknown; });
  EXPECT_TRUE(fs::exists(out / name));
  EXPECT_FALSE(fs::is_empty(data / kPendingClaimsFolder)) << "the record stays while the row cannot be read";
  remove_unclaimed_files(data, [](const std::string&) { return CopyClaim::Unclaimed; });
  EXPECT_FALSE(fs::exists(out / name));
  EXPECT_TRUE(fs::is_empty(data / kPendingClaimsFolder));
}

}  // namespace
}  // namespace brindlemar
