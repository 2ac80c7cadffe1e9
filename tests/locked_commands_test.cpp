// The app lock as the router enforces it: while the lock screen is in force every command but the
// lock screen's own is refused and changes nothing; unlocked, they run again.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "commands/locked_commands.h"
#include "encryption/encryption_state.h"
#include "encryption/field_encryption.h"
#include "lib/router.h"
#include "support/host_process.h"
#include "support/sqlite_file.h"
#include "support/test_db.h"

namespace brindlemar {
namespace {

using nlohmann::json;

constexpr const char* kGood = "Locked tight 7!";

// Written out here, not taken from the code: a command added to the router is refused while
// locked until it is added to both lists.
const std::set<std::string> kExpectedAllowed = {
    "ping",
    "init_lock_state",
    "get_lock_state",
    "check_lock_status",
    "has_passphrase",
    "get_app_lock_enabled",
    "get_inactivity_timeout",
    "set_app_lock_enabled",
    "set_passphrase",
    "get_recovery_codes",
    "unlock_app",
    "lock_app",
    "verify_recovery_code",
    "reset_passphrase_with_recovery",
};

class LockedCommands : public ::testing::Test {
 public:
  void SetUp() override {
    app_.ok("get_lock_state");
    app_.ok("set_passphrase", {{"passphrase", kGood}});
    ASSERT_EQ(app_.ok("unlock_app", {{"passphrase", kGood}})["success"], true);
    trust_ = app_.ok("create_trust", {{"name", "Family"}, {"trustType", "living"}})["id"];
    grantor_ = app_.ok("create_entity", {{"entityType", "grantor"},
                                         {"trustId", trust_},
                                         {"name", "Gus"},
                                         {"data", {{"email", "gus@example.org"}, {"address", "9 Elm"}}}});
    asset_ = app_.ok("create_entity", {{"entityType", "asset"},
                                       {"trustId", trust_},
                                       {"name", "House"},
                                       {"data", {{"type", "real_estate"}, {"account_number", "ACCT-1"}}}});
    version_ = app_.ok("get_grantor_versions", {{"grantorId", grantor_}, {"entityType", "grantor"}})[0]["id"];
    amendment_ = app_.ok("create_amendment", {{"trustId", trust_}, {"name", "First"}})["id"];
    app_.ok("set_trust_tax_id", {{"trustId", trust_}, {"taxId", "12-3456789"}});
    backup_ = app_.dir() / "backup.json";
    app_.ok("export_full_backup", {{"outputPath", backup_.string()}});
  }

  // Every argument any command takes, naming real records, so that a command let through would act.
  json arguments() const {
    return {{"trustId", trust_},
            {"id", trust_},
            {"entityType", "grantor"},
            {"grantorId", grantor_},
            {"assetId", asset_},
            {"versionId", version_},
            {"amendmentId", amendment_},
            {"outputPath", (app_.dir() / "out" / "file.pdf").string()},
            {"backupPath", backup_.string()},
            {"name", "Changed"},
            {"trustType", "irrevocable"},
            {"data", {{"email", "marker@example.org"}}},
            {"taxId", "98-7654321"},
            {"terms", "Replaced terms"},
            {"clauses", "[]"},
            {"clauseId", "c1"},
            {"newText", "x"},
            {"status", "executed"},
            {"signerType", "grantor"},
            {"signerName", "Gus"},
            {"signedDate", "2026-01-01"},
            {"assetType", "real_estate"},
            {"action", "add"},
            {"reveal", true},
            {"notarized", true},
            {"isIncluded", true},
            {"enabled", true},
            {"minutes", 9},
            {"beneficiaryIds", json::array()},
            {"passphrase", "wrong guess 1!"},
            {"currentPassphrase", kGood},
            {"newPassphrase", "Another one 8!"},
            {"recoveryCode", "AAAA-BBBB-CCCC"},
            {"code", "AAAA-BBBB-CCCC"}};
  }

  // Each command outside the allowed list is refused with the lock's text, and neither the
  // database file nor the output folder changes.
  void expect_every_other_command_refused(const std::string& context) {
    std::filesystem::create_directories(app_.dir() / "out");
    const std::string before = testing::read_file_bytes(app_.db_path());
    for (std::string_view name : command_names()) {
      if (kExpectedAllowed.contains(std::string(name))) continue;
      const Reply reply = app_.call(name, arguments());
      EXPECT_FALSE(reply.ok) << context << ": " << name << " answered " << reply.text;
      EXPECT_EQ(reply.text, kAppLockedText) << context << ": " << name;
      EXPECT_EQ(testing::read_file_bytes(app_.db_path()), before) << context << ": " << name << " changed the file";
      EXPECT_TRUE(std::filesystem::is_empty(app_.dir() / "out")) << context << ": " << name << " wrote a file";
      EXPECT_FALSE(app_.state().export_reveal.load()) << context << ": " << name;
    }
  }

 protected:
  testing::TestApp app_;
  std::string trust_, grantor_, asset_, version_, amendment_;
  std::filesystem::path backup_;
};

TEST_F(LockedCommands, TheAllowedListIsTheLockScreensOwn) {
  std::set<std::string> allowed;
  for (std::string_view name : command_names())
    if (allowed_while_locked(name)) allowed.emplace(name);
  EXPECT_EQ(allowed, kExpectedAllowed);
}

TEST_F(LockedCommands, AfterLockEveryOtherCommandIsRefusedAndChangesNothing) {
  app_.ok("set_export_reveal", {{"reveal", true}});
  EXPECT_EQ(app_.ok("lock_app"), nullptr);
  // The locked process holds no key and the reveal switch is off again.
  EXPECT_FALSE(has_encryption_key());
  EXPECT_FALSE(get_encryption_key());
  EXPECT_FALSE(app_.state().export_reveal.load());
  expect_every_other_command_refused("after lock_app");

  // Unlocked again, nothing answers with the lock's text and the values read back decrypted.
  ASSERT_EQ(app_.ok("unlock_app", {{"passphrase", kGood}})["success"], true);
  EXPECT_TRUE(has_encryption_key());
  for (std::string_view name : command_names()) {
    if (kExpectedAllowed.contains(std::string(name))) continue;
    EXPECT_NE(app_.call(name, arguments()).text, kAppLockedText) << name;
  }
}

TEST_F(LockedCommands, ANewProcessIsLockedUntilItsUnlock) {
  reset_encryption_state();  // a fresh start: nothing loaded, nothing proven
  app_.ok("get_lock_state");
  EXPECT_FALSE(has_encryption_key());
  expect_every_other_command_refused("new process");
  // A wrong passphrase does not open it either.
  EXPECT_EQ(app_.ok("unlock_app", {{"passphrase", "wrong guess 1!"}})["success"], false);
  EXPECT_EQ(app_.error("get_entities", {{"trustId", trust_}}), kAppLockedText);
  ASSERT_EQ(app_.ok("unlock_app", {{"passphrase", kGood}})["success"], true);
  EXPECT_EQ(app_.ok("get_entities", {{"trustId", trust_}})["grantors"][0]["email"], "gus@example.org");
}

TEST_F(LockedCommands, WithTheAppLockOffNothingIsRefused) {
  app_.ok("set_app_lock_enabled", {{"enabled", false}});
  app_.ok("lock_app");
  EXPECT_TRUE(has_encryption_key());
  EXPECT_EQ(app_.ok("get_entities", {{"trustId", trust_}})["grantors"][0]["email"], "gus@example.org");
  reset_encryption_state();
  app_.ok("get_lock_state");  // loads the stored key, as a start with the lock off does
  EXPECT_EQ(app_.ok("get_entities", {{"trustId", trust_}})["grantors"][0]["email"], "gus@example.org");
}

// With a passphrase stored but no key loaded (the lock off and its stored key unreadable), a
// personal value is refused rather than stored as typed; values without personal fields still go.
TEST_F(LockedCommands, NoPersonalValueIsStoredInTheClearWithoutAKey) {
  app_.ok("set_app_lock_enabled", {{"enabled", false}});
  {
    auto guard = app_.db().lock();
    ASSERT_TRUE(execute_sql(guard->conn(), "DELETE FROM settings WHERE key = 'db_encryption_key'"));
  }
  reset_encryption_state();
  app_.ok("get_lock_state");
  ASSERT_FALSE(has_encryption_key());

  const json email = {{"email", "marker-clear@example.org"}};
  EXPECT_EQ(app_.error("create_entity",
                       {{"entityType", "beneficiary"}, {"trustId", trust_}, {"name", "B"}, {"data", email}}),
            kNoKeyForPersonalValueText);
  EXPECT_EQ(app_.error("update_entity",
                       {{"entityType", "grantor"}, {"id", grantor_}, {"trustId", trust_}, {"data", email}}),
            kNoKeyForPersonalValueText);
  EXPECT_EQ(app_.error("set_trust_tax_id", {{"trustId", trust_}, {"taxId", "marker-clear"}}),
            kNoKeyForPersonalValueText);
  EXPECT_EQ(testing::read_file_bytes(app_.db_path()).find("marker-clear"), std::string::npos);
  // Empty personal fields and other members are not held back.
  EXPECT_TRUE(app_.ok("create_entity", {{"entityType", "beneficiary"},
                                        {"trustId", trust_},
                                        {"name", "B"},
                                        {"data", {{"email", ""}, {"relationship", "child"}}}})
                  .is_string());
}

// Through the host, as a new window would start: the marker e-mail never reaches the file.
TEST(LockedHost, ANewProcessRefusesAPersonalValueAtTheLockScreen) {
  testing::TempDir dir;
  ::setenv("XDG_CONFIG_HOME", (dir.path() / "config").c_str(), 1);
  std::string trust;
  {
    testing::HostProcess host(dir.path() / "data");
    host.value("get_lock_state");
    host.value("set_passphrase", {{"passphrase", kGood}});
    ASSERT_EQ(host.value("unlock_app", {{"passphrase", kGood}})["success"], true);
    trust = host.value("create_trust", {{"name", "Family"}, {"trustType", "living"}})["id"];
  }
  testing::HostProcess host(dir.path() / "data");
  host.value("get_lock_state");
  const json reply = host.request("create_entity", {{"entityType", "beneficiary"},
                                                    {"trustId", trust},
                                                    {"name", "B"},
                                                    {"data", {{"email", "marker-host@example.org"}}}});
  EXPECT_EQ(reply["ok"], false);
  EXPECT_EQ(reply["error"], kAppLockedText);
  EXPECT_EQ(host.request("import_full_backup", {{"backupPath", (dir.path() / "any.json").string()}})["error"],
            kAppLockedText);
  EXPECT_EQ(testing::read_file_bytes(dir.path() / "data" / "brindlemar.db").find("marker-host"), std::string::npos);
}

}  // namespace
}  // namespace brindlemar
