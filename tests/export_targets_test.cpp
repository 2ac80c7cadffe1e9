// Where the file exports and backups may write, called as the page calls them: refused targets
// answer a clear text at once and change nothing; a full disk leaves the old file and answers
// the error; who may read each written file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/files.h"
#include "support/sqlite_file.h"
#include "support/trust_fixture.h"

using nlohmann::json;
namespace fs = std::filesystem;

namespace brindlemar {
namespace {

class ExportTargets : public testing::TrustFixture {
 public:
  void SetUp() override {
    TrustFixture::SetUp();
    out_ = app_.dir() / "out";
    fs::create_directories(out_);
    std::ofstream(out_ / "will.pdf") << "THE WILL";
    create("document", "will.pdf", {{"type", "will"}, {"file_path", (out_ / "will.pdf").string()}});
  }

  // Each export the page can make, with the arguments it sends besides the path.
  struct Export {
    const char* command;
    json args;
  };
  std::vector<Export> exports() const {
    return {{"export_terms_pdf", {{"trustId", trust_}}},
            {"export_terms_docx", {{"trustId", trust_}}},
            {"export_terms_json_to_file", {{"trustId", trust_}}},
            {"export_certificate_pdf", {{"trustId", trust_}}},
            {"export_full_backup", json::object()},
            {"export_unencrypted_backup", json::object()}};
  }
  void unlock() {
    app_.ok("set_passphrase", {{"passphrase", "correct horse 1!"}});
    app_.ok("unlock_app", {{"passphrase", "correct horse 1!"}});
  }
  Reply call(const Export& e, const fs::path& target) {
    json args = e.args;
    args["outputPath"] = target.string();
    return app_.call(e.command, args);
  }

  fs::path out_;
};

TEST_F(ExportTargets, RefusedTargetsAnswerAtOnceAndChangeNothing) {
  unlock();  // the unencrypted backup needs the key
  ASSERT_EQ(::mkfifo((out_ / "pipe").c_str(), 0600), 0);
  fs::create_symlink(app_.db_path(), out_ / "db-link");
  fs::create_symlink(out_ / "will.pdf", out_ / "will-link.pdf");
  struct Target {
    fs::path path;
    std::string error;
  };
  const Target targets[] = {
      {app_.db_path(), kDataFolderTargetText},        {app_.data_dir() / "export.pdf", kDataFolderTargetText},
      {out_ / "db-link", kDataFolderTargetText},      {out_ / "will.pdf", kProtectedTargetText},
      {out_ / "will-link.pdf", kProtectedTargetText}, {out_ / "pipe", kNotRegularTargetText},
      {out_, "Is a directory (os error 21)"},
  };
  const std::string db_before = testing::read_file_bytes(app_.db_path());
  const auto data_before = testing::file_tree(app_.data_dir());
  const auto out_before = testing::file_tree(out_);
  for (const Export& e : exports())
    for (const Target& t : targets) {
      const auto start = std::chrono::steady_clock::now();
      const Reply reply = call(e, t.path);
      EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << e.command << " " << t.path;
      EXPECT_FALSE(reply.ok) << e.command << " " << t.path;
      EXPECT_EQ(reply.text, t.error) << e.command << " " << t.path;
    }
  EXPECT_TRUE(testing::read_file_bytes(app_.db_path()) == db_before) << "no audit entry, nothing written";
  EXPECT_EQ(testing::file_tree(app_.data_dir()), data_before);
  EXPECT_EQ(testing::file_tree(out_), out_before) << "no documents folder, no temporary file";
  EXPECT_TRUE(app_.ok("get_trusts").is_array()) << "the database is still the database";
}

// A thread swaps the chosen folder with a link to the data folder, or to a document's folder,
// while exports run: the database and the document's file are never replaced, and nothing, not
// even a temporary file, is left in the data folder.
TEST_F(ExportTargets, AFolderSwappedForALinkDuringExportsIsNeverWrittenThrough) {
  const fs::path chosen = out_ / "chosen";
  const fs::path swapped = out_ / "swapped";
  fs::create_directories(chosen);
  auto inode = [](const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
  };
  const ino_t db_inode = inode(app_.db_path());
  const ino_t will_inode = inode(out_ / "will.pdf");
  const auto data_before = testing::file_tree(app_.data_dir());
  struct Case {
    fs::path linked;
    std::string name;
  };
  constexpr int kTries = 60;
  for (const Case& c :
       {Case{app_.data_dir(), "brindlemar.db"}, Case{app_.data_dir(), "terms.json"}, Case{out_, "will.pdf"}}) {
    fs::create_directory_symlink(c.linked, swapped);
    std::atomic<bool> stop{false};
    std::thread swapper([&] {
      while (!stop.load()) ::renameat2(AT_FDCWD, chosen.c_str(), AT_FDCWD, swapped.c_str(), RENAME_EXCHANGE);
    });
    int refused = 0;
    for (int i = 0; i < kTries; ++i)
      if (!call({"export_terms_json_to_file", {{"trustId", trust_}}}, chosen / c.name).ok) ++refused;
    stop = true;
    swapper.join();
    if (fs::is_symlink(chosen)) ::renameat2(AT_FDCWD, chosen.c_str(), AT_FDCWD, swapped.c_str(), RENAME_EXCHANGE);
    fs::remove(swapped);
    EXPECT_GT(refused, 0) << c.name << ": the swap was never seen";
  }
  EXPECT_EQ(inode(app_.db_path()), db_inode) << "the database file was replaced";
  EXPECT_EQ(inode(out_ / "will.pdf"), will_inode) << "the document's file was replaced";
  EXPECT_EQ(testing::read_file_bytes(out_ / "will.pdf"), "THE WILL");
  auto data_after = testing::file_tree(app_.data_dir());
  EXPECT_EQ(data_after.erase(kPendingWritesFolder), 1u) << "the exports' records were kept there";
  for (const auto& [name, bytes] : data_after)
    EXPECT_TRUE(data_before.contains(name)) << name << " was left in the data folder";
  EXPECT_TRUE(app_.ok("get_trusts").is_array()) << "the database is still the database";
}

// A thread swaps the document's file for a link to a file the user never chose while full backups
// run: a backup carries the document's own bytes or leaves it out, never the linked file's.
TEST_F(ExportTargets, ADocumentSwappedForALinkDuringBackupsIsNeverCarried) {
  const fs::path document = out_ / "will.pdf", swapped = out_ / "swapped";
  const fs::path outside = app_.dir() / "outside.txt";
  std::ofstream(outside) << "NOT CHOSEN";
  fs::create_symlink(outside, swapped);
  const fs::path backup = out_ / "backups" / "full.json", copies = backup.parent_path() / "documents";
  fs::create_directories(backup.parent_path());
  std::atomic<bool> stop{false};
  std::thread swapper([&] {
    while (!stop.load()) ::renameat2(AT_FDCWD, document.c_str(), AT_FDCWD, swapped.c_str(), RENAME_EXCHANGE);
  });
  constexpr int kTries = 60;
  int carried = 0, not_carried = 0;
  for (int i = 0; i < kTries; ++i) {
    fs::remove_all(copies);
    const Reply reply = app_.call("export_full_backup", {{"outputPath", backup.string()}});
    const bool has_copy = fs::exists(copies / "will.pdf");
    if (reply.ok && has_copy) ++carried;
    else ++not_carried;
    if (has_copy) EXPECT_EQ(testing::read_file_bytes(copies / "will.pdf"), "THE WILL") << reply.text;
    if (fs::is_directory(copies))
      for (const auto& entry : fs::directory_iterator(copies))
        EXPECT_NE(testing::read_file_bytes(entry.path()), "NOT CHOSEN") << entry.path() << ": " << reply.text;
  }
  stop = true;
  swapper.join();
  if (fs::is_symlink(document)) ::renameat2(AT_FDCWD, document.c_str(), AT_FDCWD, swapped.c_str(), RENAME_EXCHANGE);
  EXPECT_GT(not_carried, 0) << "the swap was never seen";
  EXPECT_EQ(testing::read_file_bytes(document), "THE WILL");
  (void)carried;
}

// A disk that fills up during the write, as a file size limit gives it: the old file stays whole,
// the command answers the error, and no temporary file is left.
TEST_F(ExportTargets, AFullDiskLeavesTheOldFileAndAnswersTheError) {
  unlock();
  // Every export, the certificate's the smallest, is larger than the limit.
  for (int i = 0; i < 3; ++i) create("beneficiary", "B" + std::to_string(i), {{"address", std::string(1000, 'x')}});
  const std::string old_text = "OLD FILE";
  constexpr rlim_t limit = 1024;  // nothing but the export is written during the command
  for (const Export& e : exports()) {
    const fs::path target = out_ / (std::string(e.command) + ".out");
    std::ofstream(target) << old_text;
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = limit;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const Reply reply = call(e, target);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, old_handler);
    EXPECT_FALSE(reply.ok) << e.command;
    EXPECT_EQ(reply.text, "File too large (os error 27)") << e.command;
    EXPECT_EQ(testing::read_file_bytes(target), old_text) << e.command;
  }
  for (const auto& entry : fs::directory_iterator(out_))
    EXPECT_FALSE(entry.path().filename().string().starts_with(".brindlemar-")) << entry.path();
}

TEST_F(ExportTargets, BackupsAreTheUsersAloneAndDocumentsFollowTheUmask) {
  unlock();
  const mode_t old_umask = ::umask(022);
  std::map<std::string, mode_t> modes;
  for (const Export& e : exports()) {
    const fs::path target = out_ / (std::string(e.command) + ".out");
    EXPECT_TRUE(call(e, target).ok) << e.command;
    struct stat st {};
    ::stat(target.c_str(), &st);
    modes[e.command] = st.st_mode & 0777;
  }
  ::umask(old_umask);
  auto mode = [](const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mode & 0777;
  };
  EXPECT_EQ(modes, (std::map<std::string, mode_t>{{"export_certificate_pdf", 0644},
                                                  {"export_full_backup", 0600},
                                                  {"export_terms_docx", 0644},
                                                  {"export_terms_json_to_file", 0644},
                                                  {"export_terms_pdf", 0644},
                                                  {"export_unencrypted_backup", 0600}}));
  EXPECT_EQ(mode(out_ / "documents"), 0700u);
  EXPECT_EQ(mode(out_ / "documents" / "will.pdf"), 0600u);

  // The import's copies are the user's alone too.
  ASSERT_TRUE(app_.ok("import_full_backup", {{"backupPath", (out_ / "export_full_backup.out").string()}}).is_string());
  const std::string copy =
      cell("SELECT file_path AS v FROM documents WHERE file_path <> ?1", (out_ / "will.pdf").string());
  ASSERT_TRUE(copy.starts_with("text:")) << copy;
  EXPECT_EQ(mode(copy.substr(5)), 0600u);
}

}  // namespace
}  // namespace brindlemar
