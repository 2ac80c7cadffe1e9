// The app lock as the router enforces it: while the lock screen is in force every command but the
// lock screen's own is refused and changes nothing; unlocked, they run again.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/locked_commands.h"
#include "encryption/encryption_state.h"
#include "encryption/field_encryption.h"
#include "lib/router.h"
#include "services/security_service/security_service.h"
#include "support/host_process.h"
#include "support/sqlite_file.h"
#include "support/test_db.h"

namespace brindlemar {
namespace {

using nlohmann::json;

constexpr const char* kLockedAppPassphrase = "Locked tight 7!";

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
    app_.ok("set_passphrase", {{"passphrase", kLockedAppPassphrase}});
    ASSERT_EQ(app_.ok("unlock_app", {{"passphrase", kLockedAppPassphrase}})["success"], true);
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
            {"currentPassphrase", kLockedAppPassphrase},
            {"newPassphrase", "Another one 8!"},
            {"recoveryCode", "AAAA-BBBB-CCCC"},
            {"code", "AAAA-BBBB-CCCC"}};
  }

  // What no command at a lock screen may change: the passphrase, the stored key and its form, the
  // recovery codes and the personal values. The failed-attempt rows, the locked mark and the app
  // lock's switch are left out: the lock screen's own commands write them.
  std::vector<testing::TextRow> guarded_rows() {
    auto guard = app_.db().lock();
    std::vector<testing::TextRow> rows =
        testing::query_rows(guard->conn(),
                            "SELECT key, value FROM settings WHERE key NOT IN "
                            "('failed_attempts', 'lockout_until', 'app_locked', 'app_lock_enabled') ORDER BY key");
    for (const char* sql : {"SELECT hash, consumed FROM recovery_codes ORDER BY hash",
                            "SELECT id, email, address FROM grantors ORDER BY id", "SELECT trust_settings FROM trusts"})
      for (testing::TextRow& row : testing::query_rows(guard->conn(), sql)) rows.push_back(std::move(row));
    return rows;
  }

  bool data_command_refused() {
    const Reply reply = app_.call("get_entities", {{"trustId", trust_}});
    return !reply.ok && reply.text == kAppLockedText;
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
  ASSERT_EQ(app_.ok("unlock_app", {{"passphrase", kLockedAppPassphrase}})["success"], true);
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
  ASSERT_EQ(app_.ok("unlock_app", {{"passphrase", kLockedAppPassphrase}})["success"], true);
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

// The process that ran set-up unlocked and locked again without ever asking for its codes: at the
// lock screen that follows no codes are issued, so no reset can take the app.
TEST_F(LockedCommands, TheLockScreenAfterSetUpIssuesNoCodes) {
  app_.ok("lock_app");
  EXPECT_EQ(app_.error("get_recovery_codes"), kRecoveryCodesWhileLockedText);
  {
    auto guard = app_.db().lock();
    EXPECT_EQ(testing::query_value(guard->conn(), "SELECT COUNT(*) FROM recovery_codes"), "0");
  }
  EXPECT_EQ(app_.error("reset_passphrase_with_recovery",
                       {{"recoveryCode", "AAAA-BBBB-CCCC"}, {"newPassphrase", "Taken over 9!"}}),
            kInvalidRecoveryCodeText);
  EXPECT_EQ(app_.error("get_entities", {{"trustId", trust_}}), kAppLockedText);
  EXPECT_EQ(app_.ok("unlock_app", {{"passphrase", "Taken over 9!"}})["success"], false);
  EXPECT_EQ(app_.ok("unlock_app", {{"passphrase", kLockedAppPassphrase}})["success"], true);
}

// The set-up's one issue of codes at the lock screen lasts from `set_passphrase` until the first
// unlock attempt, lock or start of the page; unlocked, codes come as ever. A failed attempt may be
// anybody's at the window, who must not get codes the owner never saw.
TEST(SetUpCodes, DueOnlyRightAfterSetPassphrase) {
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, json>> between;
    bool issued;
  };
  const json good = {{"passphrase", kLockedAppPassphrase}};
  const Case cases[] = {
      {"straight after set-up", {}, true},
      {"after a failed unlock", {{"unlock_app", {{"passphrase", "wrong guess 1!"}}}}, false},
      {"after a lockout",
       {{"unlock_app", {{"passphrase", "wrong guess 1!"}}},
        {"unlock_app", {{"passphrase", "wrong guess 2!"}}},
        {"unlock_app", {{"passphrase", "wrong guess 3!"}}},
        {"unlock_app", good}},
       false},
      {"unlocked", {{"unlock_app", good}}, true},
      {"after unlock and lock", {{"unlock_app", good}, {"lock_app", json::object()}}, false},
      {"after lock", {{"lock_app", json::object()}}, false},
      {"after a start of the page", {{"get_lock_state", json::object()}}, false},
      {"after a lock-state load", {{"init_lock_state", json::object()}}, false},
  };
  for (const Case& c : cases) {
    testing::TestApp app;
    app.ok("get_lock_state");
    app.ok("set_passphrase", good);
    for (const auto& [command, args] : c.between) app.ok(command, args);
    const Reply reply = app.call("get_recovery_codes");
    EXPECT_EQ(reply.ok, c.issued) << c.what << ": " << reply.text;
    if (!c.issued) EXPECT_EQ(reply.text, kRecoveryCodesWhileLockedText) << c.what;
    else EXPECT_EQ(json::parse(reply.text).size(), 8u) << c.what;
  }
}

// What each command the lock screen keeps can do there: answer, refuse with its own text, or count
// a failed attempt. None unlocks, loads the key, issues codes or changes a guarded row.
TEST_F(LockedCommands, TheAllowedCommandsGiveNothingAwayAtTheLockScreen) {
  const std::string owner_code = app_.ok("get_recovery_codes")[0];
  app_.ok("lock_app");
  const auto before = guarded_rows();
  const json locked_state = {{"has_passphrase", true}, {"is_locked", true}, {"lockout_until", nullptr}};
  const json reset = {{"recoveryCode", "AAAA-BBBB-CCCC"}, {"newPassphrase", "Taken over 9!"}};
  struct Case {
    const char* command;
    json args;
    bool ok;
    json answer;  // the value, or the error text
  };
  const Case cases[] = {
      {"ping", json::object(), true, "pong"},
      {"init_lock_state", json::object(), true, true},
      {"get_lock_state", json::object(), true, locked_state},
      {"check_lock_status", json::object(), true, true},
      {"has_passphrase", json::object(), true, true},
      {"get_app_lock_enabled", json::object(), true, true},
      {"get_inactivity_timeout", json::object(), true, 5},
      {"set_app_lock_enabled", {{"enabled", false}}, false, kAppLockOffWhileLockedText},
      {"set_app_lock_enabled", {{"enabled", true}}, true, nullptr},
      {"set_passphrase", {{"passphrase", "Taken over 9!"}}, false, kPassphraseAlreadySetText},
      {"get_recovery_codes", json::object(), false, kRecoveryCodesWhileLockedText},
      {"unlock_app",
       {{"passphrase", "Taken over 9!"}},
       true,
       {{"success", false}, {"failed_attempts", 1}, {"lockout_seconds", nullptr}}},
      {"lock_app", json::object(), true, nullptr},
      {"verify_recovery_code", {{"code", "AAAA-BBBB-CCCC"}}, true, false},
      {"verify_recovery_code", {{"code", owner_code}}, true, true},
      {"reset_passphrase_with_recovery", reset, false, kInvalidRecoveryCodeText},
  };
  std::set<std::string> covered;
  for (const Case& c : cases) {
    const Reply reply = app_.call(c.command, c.args);
    EXPECT_EQ(reply.ok, c.ok) << c.command << " answered " << reply.text;
    EXPECT_EQ(c.ok ? json::parse(reply.text) : json(reply.text), c.answer) << c.command;
    EXPECT_EQ(app_.ok("check_lock_status"), true) << c.command;
    EXPECT_TRUE(data_command_refused()) << c.command;
    EXPECT_FALSE(has_encryption_key()) << c.command;
    EXPECT_TRUE(guarded_rows() == before) << c.command << " changed a guarded row";
    covered.insert(c.command);
  }
  EXPECT_EQ(covered, kExpectedAllowed);
  // The owner's code was only looked at: it still resets.
  EXPECT_EQ(app_.ok("reset_passphrase_with_recovery",
                    {{"recoveryCode", owner_code}, {"newPassphrase", "Owner again 3!"}}),
            "Passphrase reset successfully");
}

// Every answer to "is the app locked?" is the gate's: locked exactly when a data command is then
// refused. A load of the lock state is a start of the page: with the app lock on it locks.
TEST_F(LockedCommands, EveryLockAnswerAgreesWithTheGate) {
  const json good = {{"passphrase", kLockedAppPassphrase}};
  // Each state is reached from this process unlocked with the app lock on.
  auto unlocked = [&] {
    reset_encryption_state();
    app_.ok("get_lock_state");
    ASSERT_EQ(app_.ok("unlock_app", good)["success"], true);
    app_.ok("set_app_lock_enabled", {{"enabled", true}});
  };
  struct State {
    const char* what;
    std::function<void()> arrange;
    bool check_lock_status, init_lock_state, get_lock_state;  // the answers
  };
  const State states[] = {
      {"new process, left unlocked", [&] { reset_encryption_state(); }, true, true, true},
      {"new process, left locked",
       [&] {
         app_.ok("lock_app");
         reset_encryption_state();
       },
       true, true, true},
      {"unlocked", [] {}, false, true, true},
      {"locked", [&] { app_.ok("lock_app"); }, true, true, true},
      {"app lock off, new process",
       [&] {
         app_.ok("set_app_lock_enabled", {{"enabled", false}});
         reset_encryption_state();
       },
       false, false, false},
      {"app lock off, locked",
       [&] {
         app_.ok("set_app_lock_enabled", {{"enabled", false}});
         app_.ok("lock_app");
       },
       false, false, false},
  };
  for (const State& state : states) {
    for (const char* query : {"check_lock_status", "init_lock_state", "get_lock_state"}) {
      const std::string context = std::string(state.what) + ", " + query;
      unlocked();
      state.arrange();
      const bool revealed = app_.call("set_export_reveal", {{"reveal", true}}).ok;
      const json reply = app_.ok(query);
      const bool answer =
          std::string_view(query) == "get_lock_state" ? reply["is_locked"].get<bool>() : reply.get<bool>();
      const bool expected = std::string_view(query) == "check_lock_status" ? state.check_lock_status
                            : std::string_view(query) == "init_lock_state" ? state.init_lock_state
                                                                           : state.get_lock_state;
      EXPECT_EQ(answer, expected) << context;
      EXPECT_EQ(data_command_refused(), answer) << context;
      EXPECT_EQ(app_.ok("check_lock_status"), answer) << context;
      // A load that locks locks as `lock_app` does: no key, the reveal switch off.
      if (answer) {
        EXPECT_FALSE(has_encryption_key()) << context;
        if (revealed) EXPECT_FALSE(app_.state().export_reveal.load()) << context;
      }
    }
  }
  // The page's own start with the app lock off reads the values back without the passphrase.
  unlocked();
  app_.ok("set_app_lock_enabled", {{"enabled", false}});
  reset_encryption_state();
  EXPECT_EQ(app_.ok("get_lock_state")["is_locked"], false);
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
  // With the lock off and no stored key to load, the passphrase is asked for: the values would
  // otherwise be shown in their stored forms and new ones could not be sealed.
  EXPECT_EQ(app_.ok("get_lock_state")["is_locked"], true);
  ASSERT_FALSE(has_encryption_key());
  // A value on its way in without a key is refused; an empty one holds nothing and is kept.
  const auto sealed = seal_personal_value("marker-clear", true);
  ASSERT_FALSE(sealed.has_value());
  EXPECT_EQ(sealed.error(), kNoKeyForPersonalValueText);
  EXPECT_EQ(seal_personal_value("", true).value_or("not kept"), "");

  const json email = {{"email", "marker-clear@example.org"}};
  EXPECT_EQ(app_.error("create_entity",
                       {{"entityType", "beneficiary"}, {"trustId", trust_}, {"name", "B"}, {"data", email}}),
            kAppLockedText);
  EXPECT_EQ(app_.error("update_entity",
                       {{"entityType", "grantor"}, {"id", grantor_}, {"trustId", trust_}, {"data", email}}),
            kAppLockedText);
  EXPECT_EQ(app_.error("set_trust_tax_id", {{"trustId", trust_}, {"taxId", "marker-clear"}}), kAppLockedText);
  EXPECT_EQ(testing::read_file_bytes(app_.db_path()).find("marker-clear"), std::string::npos);
  // The passphrase opens them again, and stores the key for the next start.
  ASSERT_EQ(app_.ok("unlock_app", {{"passphrase", kLockedAppPassphrase}})["success"], true);
  EXPECT_EQ(app_.ok("get_entities", {{"trustId", trust_}})["grantors"][0]["email"], "gus@example.org");
}

// Through the host, as a new window would start: the marker e-mail never reaches the file.
TEST(LockedHost, ANewProcessRefusesAPersonalValueAtTheLockScreen) {
  testing::TempDir dir;
  ::setenv("XDG_CONFIG_HOME", (dir.path() / "config").c_str(), 1);
  std::string trust;
  {
    testing::HostProcess host(dir.path() / "data");
    host.value("get_lock_state");
    host.value("set_passphrase", {{"passphrase", kLockedAppPassphrase}});
    ASSERT_EQ(host.value("unlock_app", {{"passphrase", kLockedAppPassphrase}})["success"], true);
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
