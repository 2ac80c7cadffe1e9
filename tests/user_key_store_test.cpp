// The per-user key store: where its key lives, how the file is made and guarded, and what a
// damaged or foreign key file means for the stored data key.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "crypto/crypto.h"
#include "encryption/encryption_state.h"
#include "lib/setup.h"
#include "platform/user_key_store.h"
#include "support/sqlite_file.h"
#include "support/test_db.h"

namespace brindlemar {
namespace {

using testing::TempDir;

// Each test gets a fixture object, and so a TempDir, of its own, and SetUp points XDG_CONFIG_HOME
// there before the body runs. The expected paths are built from dir_ rather than by asking the
// store, so comparing them with user_key_store_dir() is a real check.
class UserKeyStore : public ::testing::Test {
 protected:
  void SetUp() override { ::setenv("XDG_CONFIG_HOME", dir_.path().c_str(), 1); }
  std::filesystem::path store() const { return dir_.path() / kUserKeyStoreAppDir; }
  std::filesystem::path key_file() const { return store() / kUserKeyFileName; }
  TempDir dir_;
};

// Taking a string_view keeps the length of a std::string argument, so zero bytes inside a blob
// read back from disk survive; a plain literal would end at its first zero.
std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

// lstat looks at the path itself, so a symbolic link would report its own mode, not its target's.
// The mask drops the file type and keeps the permission, setuid, setgid and sticky bits.
mode_t mode_of(const std::filesystem::path& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

TEST_F(UserKeyStore, ProtectsAndUnprotectsWithAKeyFileOfItsOwn) {
  EXPECT_EQ(std::string(kUserKeyStoreAppDir), kApplicationId);
  EXPECT_EQ(user_key_store_dir(), store());
  const auto secret = bytes("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");
  auto blob = protect_for_user(secret);
  ASSERT_TRUE(blob) << blob.error();
  // The secret is 64 bytes long, so the blob must be 1 + 12 + 64 + 16 = 93 bytes.
  EXPECT_EQ(blob->size(), 1 + 12 + secret.size() + 16);
  EXPECT_EQ((*blob)[0], 1);
  EXPECT_EQ(unprotect_for_user(*blob).value(), secret);
  EXPECT_EQ(mode_of(store()), 0700);
  EXPECT_EQ(mode_of(key_file()), 0600);
  EXPECT_EQ(std::filesystem::file_size(key_file()), 32u);
  // Each blob has its own nonce; a changed byte anywhere is refused.
  EXPECT_NE(protect_for_user(secret).value(), *blob);
  // For the 93-byte blob these are indexes 0, 5 and 92: the leading byte, one near the front and
  // the last. Each round flips one bit in a fresh copy, so a refusal comes from that single
  // change.
  for (std::size_t i : {std::size_t{0}, std::size_t{5}, blob->size() - 1}) {
    auto tampered = *blob;
    tampered[i] ^= 1;
    EXPECT_FALSE(unprotect_for_user(tampered)) << i;
  }
}

TEST_F(UserKeyStore, RelativeOrEmptyConfigHomeFallsBackToHome) {
  const char* home = std::getenv("HOME");
  // The value is copied before HOME is overwritten, because setenv may invalidate the pointer that
  // getenv returned.
  const std::string saved = home ? home : "";
  ::setenv("HOME", dir_.path().c_str(), 1);
  for (const char* value : {"", "relative/dir"}) {
    ::setenv("XDG_CONFIG_HOME", value, 1);
    EXPECT_EQ(user_key_store_dir(), dir_.path() / ".config" / kUserKeyStoreAppDir) << value;
  }
  if (home) ::setenv("HOME", saved.c_str(), 1);
}

TEST_F(UserKeyStore, UnprotectNeverCreatesAKey) {
  auto blob = protect_for_user(bytes("x"));
  ASSERT_TRUE(blob);
  std::filesystem::remove(key_file());
  EXPECT_FALSE(unprotect_for_user(*blob));
  EXPECT_FALSE(std::filesystem::exists(key_file()));
  // A new key is made on the next protection, and the old blob stays unreadable.
  ASSERT_TRUE(protect_for_user(bytes("y")));
  // The key file exists again here, so the refusal comes from the key being a different one, not
  // from a missing file.
  EXPECT_FALSE(unprotect_for_user(*blob));
}

TEST_F(UserKeyStore, RefusesAKeyFileThatIsNotTheUsersOwn) {
  auto blob = protect_for_user(bytes("secret"));
  ASSERT_TRUE(blob);
  // The same key bytes must go back after each kind of damage, since a newly made key could not
  // open the blob.
  const std::string original = testing::read_file_bytes(key_file());
  // The path is removed before it is written: opening it in place would write through a symbolic
  // link or keep a foreign owner. The closing unprotect proves the file works again, so the next
  // damage is the only cause of the next refusal.
  auto restore = [&] {
    std::filesystem::remove(key_file());
    std::filesystem::remove(store() / "elsewhere");
    std::FILE* f = std::fopen(key_file().c_str(), "wb");
    std::fwrite(original.data(), 1, original.size(), f);
    std::fclose(f);
    ::chmod(key_file().c_str(), 0600);
    ASSERT_TRUE(unprotect_for_user(*blob));
  };
  struct Damage {
    const char* what;
    std::function<void()> apply;
  };
  // Each entry spoils one property and leaves the others alone. Giving the file to another owner
  // needs a process with the privilege to do so, usually root.
  const Damage damages[] = {
      {"mode 0644", [&] { ::chmod(key_file().c_str(), 0644); }},
      {"mode 0400", [&] { ::chmod(key_file().c_str(), 0400); }},
      {"foreign owner", [&] { ASSERT_EQ(::chown(key_file().c_str(), 12345, 12345), 0); }},
      {"wrong size",
       [&] {
         // Appending one byte makes 33 from 32 while the first 32 still hold the right key, so
         // only the length is wrong.
         std::FILE* f = std::fopen(key_file().c_str(), "ab");
         std::fputc('x', f);
         std::fclose(f);
       }},
      {"symbolic link",
       [&] {
         // The renamed file keeps its bytes, owner and mode, so the link alone is the reason to
         // refuse.
         std::filesystem::rename(key_file(), store() / "elsewhere");
         std::filesystem::create_symlink(store() / "elsewhere", key_file());
       }},
      {"directory",
       [&] {
         std::filesystem::remove(key_file());
         std::filesystem::create_directory(key_file());
       }},
  };
  for (const Damage& damage : damages) {
    damage.apply();
    EXPECT_FALSE(unprotect_for_user(*blob)) << damage.what;
    // Nothing new is protected either, and the file is not replaced.
    EXPECT_FALSE(protect_for_user(bytes("other"))) << damage.what;
    if (std::filesystem::is_directory(key_file())) std::filesystem::remove(key_file());
    restore();
  }
}

TEST_F(UserKeyStore, ProcessesStartingTogetherShareOneKey) {
  constexpr int kProcesses = 6;
  const auto secret = bytes("shared");
  std::vector<pid_t> children;
  for (int i = 0; i < kProcesses; ++i) {
    // No key exists yet when the children start, so they may all try to create it at once.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // The child must leave through _exit on both paths: returning would run the fixture's
      // cleanup and the rest of the test in a second process. Status 2 tells the parent that
      // protection failed.
      auto blob = protect_for_user(secret);
      if (!blob) ::_exit(2);
      // The blobs go beside the store directory, not into it, so they don't disturb the entry
      // count below.
      const std::string path = (dir_.path() / ("blob" + std::to_string(i))).string();
      std::FILE* f = std::fopen(path.c_str(), "wb");
      std::fwrite(blob->data(), 1, blob->size(), f);
      std::fclose(f);
      ::_exit(0);
    }
    children.push_back(pid);
  }
  // Waiting for every child first ensures that the blob files are complete before they are read.
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  for (int i = 0; i < kProcesses; ++i) {
    const std::string blob = testing::read_file_bytes(dir_.path() / ("blob" + std::to_string(i)));
    // The parent opens all the blobs with the one key left in the store; a child that had used a
    // key of its own would fail here.
    EXPECT_EQ(unprotect_for_user(bytes(blob)).value(), secret) << i;
  }
  // No temporary files are left behind.
  int entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(store())) {
    (void)entry;
    ++entries;
  }
  EXPECT_EQ(entries, 1);
}

// Through the commands: a store that cannot be used counts as no stored key.
TEST(UserKeyStoreCommands, UnusableStoreMeansNoStoredKey) {
  testing::TestApp app;
  app.ok("get_lock_state");
  app.ok("set_passphrase", {{"passphrase", "correct horse 1!"}});
  app.ok("unlock_app", {{"passphrase", "correct horse 1!"}});
  app.ok("set_app_lock_enabled", {{"enabled", false}});
  const auto key_file = user_key_store_dir() / kUserKeyFileName;
  // The guard lasts only for the call, so the database lock is not held while commands run.
  auto stored = [&] {
    auto guard = app.db().lock();
    return testing::query_rows(guard->conn(), "SELECT value FROM settings WHERE key = 'db_encryption_key'")[0][0];
  };
  const auto row = stored();

  ::chmod(key_file.c_str(), 0644);
  reset_encryption_state();
  // The passphrase is still known although the key file is refused; only the stored key is lost.
  EXPECT_EQ(app.ok("get_lock_state")["has_passphrase"], true);
  EXPECT_FALSE(has_encryption_key());
  // An unlock that cannot protect the key keeps the row it has.
  app.ok("set_app_lock_enabled", {{"enabled", true}});
  reset_encryption_state();
  app.ok("get_lock_state");
  EXPECT_EQ(app.ok("unlock_app", {{"passphrase", "correct horse 1!"}})["success"], true);
  // Equal values mean the row was not rewritten, as protecting the same key again would give a
  // different blob.
  EXPECT_EQ(stored(), row);

  ::chmod(key_file.c_str(), 0600);
  app.ok("set_app_lock_enabled", {{"enabled", false}});
  reset_encryption_state();
  app.ok("get_lock_state");
  // No unlock_app came after the reset, so this key was recovered through the store and not from
  // the passphrase.
  EXPECT_TRUE(has_encryption_key());

  // A missing key file must have the same result as one with the wrong mode.
  std::filesystem::remove(key_file);
  reset_encryption_state();
  app.ok("get_lock_state");
  EXPECT_FALSE(has_encryption_key());
}

}  // namespace
}  // namespace brindlemar
