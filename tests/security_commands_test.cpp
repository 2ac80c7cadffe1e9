// The app lock through the bridge: set-up, unlock with the lockout, lock, the lock state loaders
// and the lock settings, checked against the settings rows in the database file.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fmt/format.h>

#include "db/statement.h"
#include "encryption/encryption_state.h"
#include "encryption/field_encryption.h"
#include "encryption/passphrase.h"
#include "models/timestamp.h"
#include "services/security_service/security_service.h"
#include "support/sqlite_file.h"
#include "support/test_db.h"

namespace brindlemar {
namespace {

using nlohmann::json;
using testing::TestApp;

constexpr const char* kSecurityPassphrase = "correct horse 1!";

std::optional<std::string> setting(TestApp& app, std::string_view key) {
  auto guard = app.db().lock();
  auto rows = testing::query_rows(guard->conn(), "SELECT value FROM settings WHERE key = ?", {key});
  if (rows.empty()) return std::nullopt;
  return rows[0][0];
}

json unlock(TestApp& app, std::string_view passphrase) { return app.ok("unlock_app", {{"passphrase", passphrase}}); }

// A new process on the same files: the in-memory lock state starts over.
void restart(TestApp&) { reset_encryption_state(); }

void set_up_passphrase(TestApp& app) {
  app.ok("get_lock_state");
  ASSERT_EQ(app.ok("set_passphrase", {{"passphrase", kSecurityPassphrase}}), "Passphrase set successfully");
}

TEST(LockCommands, FreshStartSetUpUnlockLock) {
  TestApp app;
  // Nothing to unlock yet: nothing is refused either.
  EXPECT_EQ(app.ok("get_lock_state"),
            json({{"has_passphrase", false}, {"is_locked", false}, {"lockout_until", nullptr}}));
  EXPECT_EQ(app.ok("has_passphrase"), false);

  // A rule message writes nothing.
  EXPECT_EQ(app.error("set_passphrase", {{"passphrase", "short1!"}}), "Passphrase must be at least 8 characters");
  EXPECT_FALSE(setting(app, "passphrase_hash"));

  set_up_passphrase(app);
  const auto hash = setting(app, "passphrase_hash");
  ASSERT_TRUE(hash);
  EXPECT_EQ(hash->size(), 89u);
  EXPECT_EQ(setting(app, "app_locked"), "true");
  EXPECT_EQ(app.ok("has_passphrase"), true);
  EXPECT_EQ(app.ok("check_lock_status"), true);

  // A second set-up is refused and the first passphrase stays in force.
  EXPECT_EQ(app.error("set_passphrase", {{"passphrase", "another pass 2!"}}), kPassphraseAlreadySetText);
  EXPECT_EQ(setting(app, "passphrase_hash"), hash);

  EXPECT_EQ(unlock(app, "wrong pass 1!"), testing::unlock_reply(false, 1));
  EXPECT_EQ(unlock(app, kSecurityPassphrase), testing::unlock_reply(true, 0));
  EXPECT_EQ(app.ok("check_lock_status"), false);
  EXPECT_EQ(setting(app, "app_locked"), "false");
  EXPECT_FALSE(setting(app, "failed_attempts"));
  EXPECT_TRUE(has_encryption_key());

  EXPECT_EQ(app.ok("lock_app"), nullptr);
  EXPECT_EQ(app.ok("check_lock_status"), true);
  EXPECT_EQ(setting(app, "app_locked"), "true");
  // Locking unloads the key: the locked process can decrypt nothing.
  EXPECT_FALSE(has_encryption_key());
  EXPECT_FALSE(looks_encrypted(encrypt_or_keep("12 Elm St")));
}

TEST(LockCommands, ThreeFailuresStartTheLockout) {
  TestApp app;
  set_up_passphrase(app);
  EXPECT_EQ(unlock(app, "wrong 1!aaaa"), testing::unlock_reply(false, 1));
  EXPECT_EQ(unlock(app, "wrong 2!aaaa"), testing::unlock_reply(false, 2));
  const auto before = static_cast<std::uint64_t>(unix_seconds_now());
  const json third = unlock(app, "wrong 3!aaaa");
  const auto after = static_cast<std::uint64_t>(unix_seconds_now());
  EXPECT_EQ(third["success"], false);
  EXPECT_EQ(third["failed_attempts"], 3);
  EXPECT_GE(third["lockout_seconds"].get<std::uint64_t>(), 298u);
  EXPECT_LE(third["lockout_seconds"].get<std::uint64_t>(), 300u);
  const auto until = std::stoull(setting(app, "lockout_until").value());
  EXPECT_GE(until, before + 300);
  EXPECT_LE(until, after + 300);
  EXPECT_EQ(setting(app, "failed_attempts"), "3");

  // The right passphrase is not even looked at during the lockout.
  const json refused = unlock(app, kSecurityPassphrase);
  EXPECT_EQ(refused["success"], false);
  EXPECT_EQ(refused["failed_attempts"], 3);
  EXPECT_LE(refused["lockout_seconds"].get<std::uint64_t>(), 300u);
  EXPECT_EQ(app.ok("get_lock_state")["lockout_until"], until);

  // Locking during the lockout does not end it; nor does a restart.
  app.ok("lock_app");
  EXPECT_EQ(setting(app, "lockout_until"), std::to_string(until));
  EXPECT_EQ(unlock(app, kSecurityPassphrase)["success"], false);
  restart(app);
  EXPECT_EQ(app.ok("get_lock_state")["lockout_until"], until);
  EXPECT_EQ(unlock(app, kSecurityPassphrase)["failed_attempts"], 3);

  // Once it has passed, both rows go and the count starts again.
  app.exec("UPDATE settings SET value = '1' WHERE key = 'lockout_until'");
  EXPECT_EQ(unlock(app, "wrong 4!aaaa"), testing::unlock_reply(false, 1));
  EXPECT_FALSE(setting(app, "lockout_until"));
  EXPECT_EQ(unlock(app, kSecurityPassphrase), testing::unlock_reply(true, 0));
}

TEST(LockCommands, ReloadingOrRestartingDoesNotResetTheCount) {
  for (const char* loader : {"get_lock_state", "init_lock_state"}) {
    TestApp app;
    set_up_passphrase(app);
    EXPECT_EQ(unlock(app, "wrong 1!aaaa"), testing::unlock_reply(false, 1));
    EXPECT_EQ(unlock(app, "wrong 2!aaaa"), testing::unlock_reply(false, 2));
    restart(app);
    app.ok(loader);
    EXPECT_EQ(unlock(app, "wrong 3!aaaa")["lockout_seconds"].is_number(), true) << loader;
    EXPECT_EQ(setting(app, "failed_attempts"), "3") << loader;
  }
}

// Locking keeps the count as well: lock, then reload, must not hand out fresh attempts either.
TEST(LockCommands, LockingThenReloadingDoesNotResetTheCount) {
  for (const char* loader : {"get_lock_state", "init_lock_state"}) {
    TestApp app;
    set_up_passphrase(app);
    EXPECT_EQ(unlock(app, "wrong 1!aaaa"), testing::unlock_reply(false, 1));
    EXPECT_EQ(unlock(app, "wrong 2!aaaa"), testing::unlock_reply(false, 2));
    app.ok("lock_app");
    EXPECT_EQ(setting(app, "failed_attempts"), "2") << loader;
    restart(app);
    app.ok(loader);
    EXPECT_EQ(unlock(app, "wrong 3!aaaa")["lockout_seconds"].is_number(), true) << loader;
  }
}

TEST(LockCommands, SuccessClearsTheCount) {
  TestApp app;
  set_up_passphrase(app);
  unlock(app, "wrong 1!aaaa");
  unlock(app, "wrong 2!aaaa");
  EXPECT_EQ(unlock(app, kSecurityPassphrase), testing::unlock_reply(true, 0));
  app.ok("lock_app");
  EXPECT_EQ(unlock(app, "wrong 3!aaaa"), testing::unlock_reply(false, 1));
}

TEST(LockCommands, UnreadableLockoutRows) {
  TestApp app;
  set_up_passphrase(app);
  // A lockout time that is no number counts as none.
  app.exec("INSERT INTO settings VALUES ('lockout_until', 'soon')");
  EXPECT_EQ(app.ok("get_lock_state")["lockout_until"], nullptr);
  EXPECT_EQ(unlock(app, kSecurityPassphrase), testing::unlock_reply(true, 0));
  // A running lockout without its count reports 3.
  const std::string future = std::to_string(unix_seconds_now() + 100);
  app.exec("INSERT OR REPLACE INTO settings VALUES ('lockout_until', '" + future + "')");
  const json refused = unlock(app, kSecurityPassphrase);
  EXPECT_EQ(refused["failed_attempts"], 3);
  EXPECT_LE(refused["lockout_seconds"].get<std::uint64_t>(), 100u);
}

// The stored mark says how the folder was left; a new process is locked either way, as the gate is.
TEST(LockCommands, InitLockStateAnswersTheGateNotTheStoredMark) {
  TestApp app;
  set_up_passphrase(app);
  EXPECT_EQ(app.ok("init_lock_state"), true);
  for (const char* mark : {"UPDATE settings SET value = 'false' WHERE key = 'app_locked'",
                           "UPDATE settings SET value = 'true' WHERE key = 'app_locked'",
                           "DELETE FROM settings WHERE key = 'app_locked'"}) {
    app.exec(mark);
    restart(app);
    EXPECT_EQ(app.ok("init_lock_state"), true) << mark;
    EXPECT_EQ(app.ok("check_lock_status"), true) << mark;
    EXPECT_EQ(app.error("get_trusts"), "The app is locked") << mark;
  }
  EXPECT_EQ(app.ok("has_passphrase"), true);
}

TEST(LockCommands, StoredKeyIsNeverInTheClear) {
  TestApp app;
  set_up_passphrase(app);
  unlock(app, kSecurityPassphrase);
  const std::string key(get_encryption_key()->hex().view());
  const auto stored = setting(app, "db_encryption_key");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->find(key), std::string::npos);
  EXPECT_NE(stored->size(), 64u);
  EXPECT_EQ(testing::read_file_bytes(app.db_path()).find(key), std::string::npos);
}

TEST(LockCommands, AppLockOffLoadsTheKeyWithoutThePassphrase) {
  TestApp app;
  set_up_passphrase(app);
  unlock(app, kSecurityPassphrase);
  app.ok("set_app_lock_enabled", {{"enabled", false}});
  const std::string sealed = encrypt_or_keep("555-0100");

  for (const char* loader : {"get_lock_state", "init_lock_state"}) {
    restart(app);
    EXPECT_FALSE(has_encryption_key());
    const json state = app.ok(loader);
    if (std::string_view(loader) == "get_lock_state")
      EXPECT_EQ(state, json({{"has_passphrase", true}, {"is_locked", false}, {"lockout_until", nullptr}}));
    else EXPECT_EQ(state, false);
    EXPECT_EQ(decrypt_if_encrypted(sealed), "555-0100") << loader;
  }
  // Every value but exactly "true" turns the lock off.
  app.exec("UPDATE settings SET value = 'TRUE' WHERE key = 'app_lock_enabled'");
  restart(app);
  EXPECT_EQ(app.ok("get_lock_state")["is_locked"], false);
  EXPECT_TRUE(has_encryption_key());
}

TEST(LockCommands, OlderPlainKeyIsReadAndRewrittenProtected) {
  TestApp app;
  set_up_passphrase(app);
  unlock(app, kSecurityPassphrase);
  const std::string key(get_encryption_key()->hex().view());
  app.exec("INSERT OR REPLACE INTO settings VALUES ('app_lock_enabled', 'false')");
  app.exec("UPDATE settings SET value = '" + key + "' WHERE key = 'db_encryption_key'");
  restart(app);
  app.ok("get_lock_state");
  ASSERT_TRUE(has_encryption_key());
  EXPECT_EQ(get_encryption_key()->hex().view(), key);
  EXPECT_NE(setting(app, "db_encryption_key"), key);
  // The rewritten row reads back to the same key.
  restart(app);
  app.ok("get_lock_state");
  EXPECT_EQ(get_encryption_key()->hex().view(), key);

  // A row that does not unprotect is ignored.
  app.exec(
      "UPDATE settings SET value = 'bm90IGEga2V5IGF0IGFsbCBidXQgbG9uZyBlbm91Z2g=' WHERE key = 'db_encryption_key'");
  restart(app);
  EXPECT_EQ(app.ok("get_lock_state")["has_passphrase"], true);
  EXPECT_FALSE(has_encryption_key());
}

TEST(LockCommands, AppLockCannotBeTurnedOffAtTheLockScreen) {
  TestApp app;
  set_up_passphrase(app);
  unlock(app, kSecurityPassphrase);
  restart(app);
  app.ok("get_lock_state");  // a fresh process at the lock screen
  EXPECT_EQ(app.error("set_app_lock_enabled", {{"enabled", false}}), kAppLockOffWhileLockedText);
  EXPECT_FALSE(setting(app, "app_lock_enabled"));
  EXPECT_FALSE(has_encryption_key());

  unlock(app, kSecurityPassphrase);
  EXPECT_EQ(app.ok("set_app_lock_enabled", {{"enabled", false}}), nullptr);
  EXPECT_EQ(app.ok("get_app_lock_enabled"), false);
  app.ok("set_app_lock_enabled", {{"enabled", true}});
  app.ok("lock_app");
  EXPECT_EQ(app.error("set_app_lock_enabled", {{"enabled", false}}), kAppLockOffWhileLockedText);
  // Turning it on is always allowed, and so is turning it off before any passphrase exists.
  EXPECT_EQ(app.ok("set_app_lock_enabled", {{"enabled", true}}), nullptr);
  TestApp fresh;
  EXPECT_EQ(fresh.ok("set_app_lock_enabled", {{"enabled", false}}), nullptr);
}

TEST(LockCommands, DisablingRestoresTheStoredKeyOnlyWhenNoneIsLoaded) {
  TestApp app;
  set_up_passphrase(app);
  unlock(app, kSecurityPassphrase);
  const std::string key(get_encryption_key()->hex().view());
  // Proven but key gone (as after a reload that found the lock on): the stored key comes back.
  set_encryption_key(*DataKey::from_hex(std::string(64, 'a')));
  app.ok("set_app_lock_enabled", {{"enabled", false}});
  EXPECT_EQ(get_encryption_key()->hex().view(), std::string(64, 'a'));  // a loaded key stays
  restart(app);
  load_lock_state(std::nullopt, 0, false);
  app.ok("set_app_lock_enabled", {{"enabled", false}});
  EXPECT_EQ(get_encryption_key()->hex().view(), key);
  app.ok("set_app_lock_enabled", {{"enabled", true}});
  EXPECT_TRUE(has_encryption_key());
}

TEST(LockCommands, SetUpIsAllOrNothing) {
  TestApp app;
  app.ok("get_lock_state");
  // A storage fault on the last of the set-up's writes.
  app.exec(
      "CREATE TRIGGER fault BEFORE INSERT ON settings WHEN NEW.key = 'app_locked' "
      "BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END");
  EXPECT_EQ(app.error("set_passphrase", {{"passphrase", kSecurityPassphrase}}), "disk I/O error");
  EXPECT_FALSE(setting(app, "passphrase_hash"));
  EXPECT_EQ(app.ok("has_passphrase"), false);
  app.exec("DROP TRIGGER fault");
  set_up_passphrase(app);
  EXPECT_EQ(app.ok("has_passphrase"), true);
}

TEST(LockCommands, FailedUnlockWriteLeavesTheAppLocked) {
  TestApp app;
  set_up_passphrase(app);
  app.exec(
      "CREATE TRIGGER fault BEFORE INSERT ON settings WHEN NEW.key = 'pii_migration_done' "
      "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END");
  // Its outcome could not be stored, so even the right passphrase counts as a failed attempt: a
  // wrong one whose count cannot be stored answers the same text and counts the same.
  EXPECT_EQ(app.error("unlock_app", {{"passphrase", kSecurityPassphrase}}),
            fmt::format(kAttemptNotStoredText, "database or disk is full"));
  EXPECT_EQ(failed_attempts(), 1u);
  EXPECT_EQ(app.ok("check_lock_status"), true);
  EXPECT_FALSE(has_encryption_key());
  EXPECT_EQ(setting(app, "app_locked"), "true");
  EXPECT_FALSE(setting(app, "db_encryption_key"));
  app.exec("DROP TRIGGER fault");
  EXPECT_EQ(unlock(app, kSecurityPassphrase), testing::unlock_reply(true, 0));
  EXPECT_EQ(setting(app, "pii_migration_done"), "true");
}

TEST(LockCommands, NoHashLoadedCountsAsWrong) {
  TestApp app;
  set_up_passphrase(app);
  restart(app);  // no lock command has loaded the hash in this process
  EXPECT_EQ(app.ok("has_passphrase"), false);
  EXPECT_EQ(unlock(app, kSecurityPassphrase), testing::unlock_reply(false, 1));
}

TEST(LockCommands, ArgumentsAreDecodedBeforeTheBodyRuns) {
  TestApp app;
  set_up_passphrase(app);
  EXPECT_EQ(app.error("unlock_app"),
            "invalid args `passphrase` for command `unlock_app`: command unlock_app missing required key passphrase");
  EXPECT_FALSE(setting(app, "failed_attempts"));
  EXPECT_NE(app.error("set_app_lock_enabled", {{"enabled", "false"}}).find("expected a boolean"), std::string::npos);
  EXPECT_FALSE(setting(app, "app_lock_enabled"));
  EXPECT_EQ(app.call_raw("has_passphrase", "\xff\x00 not json").text, "true");
  EXPECT_EQ(app.call_raw("check_lock_status", "\xff").text, "true");
  EXPECT_EQ(app.ok("get_lock_state", {{"ignored", 1}})["has_passphrase"], true);
  // A setting the lock screen does not need is refused there before its arguments are read.
  EXPECT_EQ(app.error("set_inactivity_timeout", {{"minutes", -1}}), "The app is locked");
  EXPECT_EQ(unlock(app, kSecurityPassphrase), testing::unlock_reply(true, 0));
  EXPECT_NE(app.error("set_inactivity_timeout", {{"minutes", -1}}).find("u32"), std::string::npos);
}

TEST(LockSettings, AppLockEnabledReadingRule) {
  TestApp app;
  EXPECT_EQ(app.ok("get_app_lock_enabled"), true);
  app.ok("set_app_lock_enabled", {{"enabled", false}});
  EXPECT_EQ(setting(app, "app_lock_enabled"), "false");
  EXPECT_EQ(app.ok("get_app_lock_enabled"), false);
  app.ok("set_app_lock_enabled", {{"enabled", true}});
  EXPECT_EQ(app.ok("get_app_lock_enabled"), true);
  for (const char* stored : {"TRUE", "1", "", "yes"}) {
    app.exec(std::string("UPDATE settings SET value = '") + stored + "' WHERE key = 'app_lock_enabled'");
    EXPECT_EQ(app.ok("get_app_lock_enabled"), false) << stored;
  }
}

TEST(LockSettings, InactivityTimeoutReadingRule) {
  TestApp app;
  EXPECT_EQ(app.ok("get_inactivity_timeout"), 5);
  app.ok("set_inactivity_timeout", {{"minutes", 0}});
  EXPECT_EQ(setting(app, "inactivity_timeout"), "0");
  EXPECT_EQ(app.ok("get_inactivity_timeout"), 0);
  app.ok("set_inactivity_timeout", {{"minutes", 4294967295u}});
  EXPECT_EQ(app.ok("get_inactivity_timeout"), 4294967295u);
  const std::pair<const char*, std::uint32_t> cases[] = {
      {"0", 0},          {"007", 7},  {"+7", 7}, {"4294967295", 4294967295u},
      {" 7", 5},         {"7 ", 5},   {"-7", 5}, {"", 5},
      {"4294967296", 5}, {"five", 5}, {"+", 5},  {"1e3", 5},
  };
  for (const auto& [stored, minutes] : cases) {
    app.exec(std::string("UPDATE settings SET value = '") + stored + "' WHERE key = 'inactivity_timeout'");
    EXPECT_EQ(app.ok("get_inactivity_timeout"), minutes) << '"' << stored << '"';
  }
}

}  // namespace
}  // namespace brindlemar
