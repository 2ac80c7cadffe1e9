// The passphrase change and the recovery reset through build/brindlemar-host, across restarts,
// over a trust with every kind of party and a value in every personal column.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>
#include <vector>

#include "platform/user_key_store.h"
#include "services/security_service/security_service.h"
#include "support/host_process.h"
#include "support/personal_data.h"
#include "support/sqlite_file.h"
#include "support/test_db.h"

namespace brindlemar {
namespace {

using nlohmann::json;

constexpr const char* kOld = "correct horse 1!";
constexpr const char* kNew = "battery staple 2?";
constexpr const char* kReset = "third pass 3#";

class HostRestarts {
 public:
  HostRestarts() { restart(); }
  // A new process over the same data and key-store directories.
  void restart() {
    host_.reset();
    host_ = std::make_unique<testing::HostProcess>(dir_.data());
  }
  testing::HostProcess& process() { return *host_; }
  json ok(std::string_view cmd, const json& args = json::object()) { return host_->value(cmd, args); }
  std::string error(std::string_view cmd, const json& args) { return host_->error(cmd, args); }
  bool unlock(const char* passphrase) { return ok("unlock_app", {{"passphrase", passphrase}})["success"] == true; }
  std::filesystem::path db_path() const { return dir_.db_file(); }

 private:
  testing::HostFolder dir_;
  std::unique_ptr<testing::HostProcess> host_;
};

std::vector<testing::TextRow> lock_rows(const std::filesystem::path& db) {
  testing::RawFile file(db);
  return testing::query_rows(file.conn(),
                             "SELECT key, value FROM settings WHERE key IN ('passphrase_hash', 'db_encryption_key')");
}

// A change is no way round the lockout: wrong current passphrases count, the third locks out, and
// a later process still sees the lockout.
TEST(PassphraseThroughHost, TheLockoutHoldsForAPassphraseChange) {
  HostRestarts host;
  ASSERT_EQ(testing::first_unlock(host.process(), kOld)["success"], true);
  const auto before = lock_rows(host.db_path());
  for (const char* wrong : {"wrong pass 1!", "wrong pass 2!", "wrong pass 3!"})
    EXPECT_EQ(host.error("change_passphrase", {{"currentPassphrase", wrong}, {"newPassphrase", kNew}}),
              "Current passphrase is incorrect");
  EXPECT_EQ(host.error("change_passphrase", {{"currentPassphrase", kOld}, {"newPassphrase", kNew}}),
            "Too many failed attempts. Try again in 5 minutes.");
  EXPECT_EQ(lock_rows(host.db_path()), before);

  host.restart();
  EXPECT_FALSE(host.ok("get_lock_state")["lockout_until"].is_null());
  const json unlock = host.ok("unlock_app", {{"passphrase", kOld}});
  EXPECT_EQ(unlock["success"], false);
  EXPECT_EQ(unlock["failed_attempts"], 3);
  EXPECT_GT(unlock["lockout_seconds"].get<int>(), 0);
  // The new process is at the lock screen, where a change is refused outright.
  EXPECT_EQ(host.error("change_passphrase", {{"currentPassphrase", kOld}, {"newPassphrase", kNew}}),
            "The app is locked");
  EXPECT_EQ(lock_rows(host.db_path()), before);
}

// The set-up's codes come from the process that stored the passphrase; a later process at the
// lock screen gets none, even when none were ever made.
TEST(PassphraseThroughHost, RecoveryCodesOnlyRightAfterSetUp) {
  HostRestarts host;
  host.ok("get_lock_state");
  host.ok("set_passphrase", {{"passphrase", kOld}});
  host.restart();
  host.ok("get_lock_state");
  EXPECT_EQ(host.error("get_recovery_codes", json::object()), "Unlock the app before creating new recovery codes");
  testing::RawFile file(host.db_path());
  EXPECT_EQ(testing::query_value(file.conn(), "SELECT COUNT(*) FROM recovery_codes"), "0");

  HostRestarts fresh;
  fresh.ok("get_lock_state");
  fresh.ok("set_passphrase", {{"passphrase", kOld}});
  EXPECT_EQ(fresh.ok("get_recovery_codes").size(), 8u);
  fresh.restart();
  fresh.ok("get_lock_state");
  EXPECT_EQ(fresh.error("get_recovery_codes", json::object()), "Unlock the app before creating new recovery codes");
}

TEST(PassphraseThroughHost, ChangeThenResetKeepEveryValueReadable) {
  HostRestarts host;
  host.ok("get_lock_state");
  host.ok("set_passphrase", {{"passphrase", kOld}});
  const json codes = host.ok("get_recovery_codes");
  ASSERT_EQ(codes.size(), 8u);
  ASSERT_TRUE(host.unlock(kOld));

  const std::string trust = host.ok("create_trust", {{"name", "Family"}, {"trustType", "living"}})["id"];
  std::string grantor;
  for (const auto& party : testing::parties_with_personal_values()) {
    const std::string id = host.ok(
        "create_entity", {{"entityType", party.kind}, {"trustId", trust}, {"name", party.name}, {"data", party.data}});
    if (party.kind == "grantor") grantor = id;
  }
  host.ok("set_trust_tax_id", {{"trustId", trust}, {"taxId", testing::kPersonalTaxId}});
  auto visible = [&] {
    json entities = host.ok("get_entities", {{"trustId", trust}});
    entities["trust"].erase("trust_settings");
    return json{entities, host.ok("get_grantor_versions", {{"grantorId", grantor}, {"entityType", "grantor"}}),
                host.ok("get_trust_tax_id", {{"trustId", trust}})};
  };
  const json seen = visible();
  // Every personal value went in as entered and comes back as entered.
  for (const auto& party : testing::parties_with_personal_values())
    for (const auto& [column, value] : party.data.items())
      if (value.is_string() && value.get<std::string>().starts_with("PII<")) {
        EXPECT_NE(seen.dump().find(value.get<std::string>()), std::string::npos) << party.kind << "." << column;
      }
  EXPECT_EQ(seen[2], testing::kPersonalTaxId);

  EXPECT_EQ(host.error("change_passphrase", {{"currentPassphrase", kNew}, {"newPassphrase", kNew}}),
            "Current passphrase is incorrect");
  EXPECT_EQ(host.ok("change_passphrase", {{"currentPassphrase", kOld}, {"newPassphrase", kNew}}),
            "Passphrase changed successfully");
  EXPECT_EQ(visible(), seen);

  host.restart();
  host.ok("get_lock_state");
  EXPECT_FALSE(host.unlock(kOld));
  EXPECT_TRUE(host.unlock(kNew));
  EXPECT_EQ(visible(), seen);

  // Forgotten again: a code issued before the change resets it, once.
  host.ok("lock_app");
  host.restart();
  host.ok("get_lock_state");
  EXPECT_EQ(host.ok("verify_recovery_code", {{"code", codes[5]}}), true);
  EXPECT_EQ(host.ok("reset_passphrase_with_recovery", {{"recoveryCode", codes[5]}, {"newPassphrase", kReset}}),
            "Passphrase reset successfully");
  EXPECT_EQ(host.error("reset_passphrase_with_recovery", {{"recoveryCode", codes[5]}, {"newPassphrase", kReset}}),
            "Invalid or already used recovery code");
  EXPECT_EQ(visible(), seen);

  host.restart();
  host.ok("get_lock_state");
  EXPECT_FALSE(host.unlock(kNew));
  EXPECT_TRUE(host.unlock(kReset));
  EXPECT_EQ(visible(), seen);

  // At rest, nothing personal is readable in the file.
  host.ok("lock_app");
  EXPECT_EQ(testing::read_file_bytes(host.db_path()).find("PII<"), std::string::npos);
}

// A key store that cannot protect (its key file others may read) at the first unlock: the unlock
// is refused and stores nothing, in every process, until the file is mended; then it stores the
// key, and a recovery code shown at the set-up resets the passphrase with every value kept.
TEST(PassphraseThroughHost, AFirstUnlockThatCannotStoreTheKeyIsRefusedSoTheCodesWorkLater) {
  HostRestarts host;
  ASSERT_TRUE(protect_for_user(std::vector<std::uint8_t>{1}));  // makes the user's key file
  const std::filesystem::path key_file = user_key_store_dir() / kUserKeyFileName;
  ASSERT_EQ(::chmod(key_file.c_str(), 0644), 0);
  host.ok("get_lock_state");
  const std::string trust = host.ok("create_trust", {{"name", "Family"}, {"trustType", "living"}})["id"];
  for (const auto& party : testing::parties_with_personal_values())
    host.ok("create_entity",
            {{"entityType", party.kind}, {"trustId", trust}, {"name", party.name}, {"data", party.data}});
  const json seen = host.ok("get_entities", {{"trustId", trust}});
  host.ok("set_passphrase", {{"passphrase", kOld}});
  const json codes = host.ok("get_recovery_codes");
  const auto before = lock_rows(host.db_path());
  for (int start = 0; start < 2; ++start) {
    SCOPED_TRACE("start " + std::to_string(start));
    if (start > 0) {
      host.restart();
      host.ok("get_lock_state");
    }
    EXPECT_EQ(host.error("unlock_app", {{"passphrase", kOld}}), kProtectNewKeyFailedText);
    EXPECT_EQ(host.ok("check_lock_status"), true);
    EXPECT_EQ(host.process().request("get_trusts")["error"], "The app is locked");
    EXPECT_EQ(lock_rows(host.db_path()), before);
  }

  ASSERT_EQ(::chmod(key_file.c_str(), 0600), 0);
  host.restart();
  host.ok("get_lock_state");
  ASSERT_TRUE(host.unlock(kOld));
  EXPECT_EQ(host.ok("get_entities", {{"trustId", trust}}), seen);
  host.ok("lock_app");

  host.restart();
  host.ok("get_lock_state");
  EXPECT_EQ(host.ok("reset_passphrase_with_recovery", {{"recoveryCode", codes[0]}, {"newPassphrase", kReset}}),
            "Passphrase reset successfully");
  EXPECT_EQ(host.ok("get_entities", {{"trustId", trust}}), seen);
  host.restart();
  host.ok("get_lock_state");
  EXPECT_TRUE(host.unlock(kReset));
  EXPECT_EQ(host.ok("get_entities", {{"trustId", trust}}), seen);
}

}  // namespace
}  // namespace brindlemar
