// The app lock through the headless host, across real restarts of the process.
#include <gtest/gtest.h>

#include <cstdio>

#include <nlohmann/json.hpp>

#include "support/sqlite_file.h"
#include "support/test_db.h"

namespace brindlemar {
namespace {

using nlohmann::json;

constexpr const char* kLockPassphrase = "correct horse 1!";

// One run of the host over the same data and key-store directories: the requests in order, the
// replies' values (or error texts) back.
class HostRuns {
 public:
  std::vector<json> run(const std::vector<std::pair<std::string, json>>& requests) {
    const auto input = dir_.path() / "requests";
    {
      std::FILE* f = std::fopen(input.c_str(), "w");
      for (const auto& [cmd, args] : requests) {
        const std::string line = json{{"id", 0}, {"cmd", cmd}, {"args", args}}.dump() + "\n";
        std::fputs(line.c_str(), f);
      }
      std::fclose(f);
    }
    const std::string command = "XDG_CONFIG_HOME='" + (dir_.path() / "config").string() +
                                "' '" BRINDLEMAR_HOST_PATH "' --data-dir '" + (dir_.path() / "data").string() +
                                "' < '" + input.string() + "'";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    std::vector<json> replies;
    char buf[4096];
    while (std::fgets(buf, sizeof buf, pipe)) {
      const json reply = json::parse(buf);
      replies.push_back(reply["ok"].get<bool>() ? reply["value"] : reply["error"]);
    }
    EXPECT_EQ(::pclose(pipe), 0);
    EXPECT_EQ(replies.size(), requests.size());
    return replies;
  }
  std::filesystem::path db_path() const { return dir_.path() / "data" / "brindlemar.db"; }

 private:
  testing::TempDir dir_;
};

json unlock_args(const char* passphrase) { return {{"passphrase", passphrase}}; }

TEST(LockThroughHost, LockoutAndCountSurviveRestarts) {
  HostRuns host;
  auto r = host.run({{"get_lock_state", {}},
                     {"set_passphrase", {{"passphrase", kLockPassphrase}}},
                     {"unlock_app", unlock_args(kLockPassphrase)},
                     {"lock_app", {}},
                     {"unlock_app", unlock_args("wrong pass 1!")},
                     {"get_lock_state", {}},
                     {"unlock_app", unlock_args("wrong pass 2!")}});
  EXPECT_EQ(r[0], json({{"has_passphrase", false}, {"is_locked", false}, {"lockout_until", nullptr}}));
  EXPECT_EQ(r[1], "Passphrase set successfully");
  EXPECT_EQ(r[2], testing::unlock_reply(true, 0));
  EXPECT_EQ(r[3], nullptr);
  EXPECT_EQ(r[4], testing::unlock_reply(false, 1));
  EXPECT_EQ(r[6], testing::unlock_reply(false, 2));

  // A restart does not give fresh attempts: the third failure starts the lockout.
  r = host.run({{"get_lock_state", {}},
                {"unlock_app", unlock_args("wrong pass 3!")},
                {"lock_app", {}},
                {"unlock_app", unlock_args(kLockPassphrase)}});
  EXPECT_EQ(r[0]["has_passphrase"], true);
  EXPECT_EQ(r[1]["failed_attempts"], 3);
  EXPECT_EQ(r[1]["lockout_seconds"].get<int>() >= 298, true) << r[1];
  EXPECT_EQ(r[3]["success"], false);
  EXPECT_EQ(r[3]["failed_attempts"], 3);

  // The lockout survives a restart.
  r = host.run({{"get_lock_state", {}}, {"unlock_app", unlock_args(kLockPassphrase)}});
  EXPECT_TRUE(r[0]["lockout_until"].is_number_unsigned()) << r[0];
  EXPECT_EQ(r[1]["success"], false);
}

// A folder last left unlocked opens locked in a new process, and every answer says so.
TEST(LockThroughHost, ANewProcessOnAFolderLeftUnlockedAnswersLocked) {
  HostRuns host;
  host.run({{"get_lock_state", {}},
            {"set_passphrase", {{"passphrase", kLockPassphrase}}},
            {"unlock_app", unlock_args(kLockPassphrase)},
            {"create_trust", {{"name", "Family"}, {"trustType", "living"}}}});
  const auto r = host.run({{"init_lock_state", {}},
                           {"check_lock_status", {}},
                           {"get_trusts", {}},
                           {"get_lock_state", {}},
                           {"unlock_app", unlock_args(kLockPassphrase)},
                           {"check_lock_status", {}},
                           {"get_trusts", {}}});
  EXPECT_EQ(r[0], true);
  EXPECT_EQ(r[1], true);
  EXPECT_EQ(r[2], "The app is locked");
  EXPECT_EQ(r[3], json({{"has_passphrase", true}, {"is_locked", true}, {"lockout_until", nullptr}}));
  EXPECT_EQ(r[4], testing::unlock_reply(true, 0));
  EXPECT_EQ(r[5], false);
  EXPECT_EQ(r[6].size(), 1u);
}

TEST(LockThroughHost, AppLockOffLoadsTheProtectedKeyAtStart) {
  HostRuns host;
  auto r = host.run({{"get_lock_state", {}},
                     {"set_passphrase", {{"passphrase", kLockPassphrase}}},
                     {"set_app_lock_enabled", {{"enabled", false}}},
                     {"unlock_app", unlock_args(kLockPassphrase)},
                     {"set_app_lock_enabled", {{"enabled", false}}}});
  EXPECT_EQ(r[2], "Unlock the app before turning the app lock off");
  EXPECT_EQ(r[4], nullptr);

  // Asked before anything is loaded, the answer is already the gate's: nothing is refused.
  r = host.run({{"check_lock_status", {}},
                {"get_trusts", {}},
                {"get_lock_state", {}},
                {"check_lock_status", {}},
                {"set_app_lock_enabled", {{"enabled", true}}}});
  EXPECT_EQ(r[0], false);
  EXPECT_EQ(r[1], json::array());
  EXPECT_EQ(r[2], json({{"has_passphrase", true}, {"is_locked", false}, {"lockout_until", nullptr}}));
  EXPECT_EQ(r[3], false);
  EXPECT_EQ(r[4], nullptr);

  // With the lock back on, a fresh process at the lock screen may not turn it off.
  r = host.run({{"get_lock_state", {}}, {"set_app_lock_enabled", {{"enabled", false}}}});
  EXPECT_EQ(r[1], "Unlock the app before turning the app lock off");

  // The stored key row holds no key in the clear (the file is read as sqlite3 would read it).
  testing::RawFile file(host.db_path());
  const auto stored = testing::query_value(file.conn(), "SELECT value FROM settings WHERE key = 'db_encryption_key'");
  ASSERT_TRUE(stored);
  EXPECT_NE(stored->size(), 64u);
  EXPECT_EQ(stored->find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
            std::string::npos);
}

}  // namespace
}  // namespace brindlemar
