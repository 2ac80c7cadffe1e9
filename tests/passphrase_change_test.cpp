// The passphrase change and the recovery reset over a trust with every kind of party: every
// encrypted value is re-encrypted under the new key and reads back unchanged, everything else
// stays byte for byte, and a fault or a crash at any step leaves the old passphrase, every value
// and the recovery code as they were.
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <set>

#include "db/statement.h"
#include "encryption/encryption_state.h"
#include "encryption/field_encryption.h"
#include "encryption/lock_settings.h"
#include "encryption/pii_fields.h"
#include "platform/user_key_store.h"
#include "services/security_service/security_service.h"
#include "support/personal_data.h"
#include "support/sqlite_file.h"
#include "support/test_db.h"

namespace brindlemar {
namespace {

using nlohmann::json;
using testing::TextRow;

constexpr const char* kOldPassphrase = "correct horse 1!";
constexpr const char* kNewPassphrase = "battery staple 2?";
constexpr const char* kFault = "injected fault";
// base64 of 36 bytes: looks encrypted, decrypts under no key.
constexpr const char* kLookalike = "QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVowMTIzNDU2Nzg5";
constexpr std::string_view kForeignKeyHex = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";

using Stored = std::map<std::string, std::vector<TextRow>>;

std::string columns_of(const PiiTable& table) {
  std::string sql = "id";
  for (std::string_view column : table.columns) sql += ", " + std::string(column);
  return sql;
}

class PassphraseChange : public ::testing::Test {
 protected:
  void SetUp() override {
    app_.ok("get_lock_state");
    app_.ok("set_passphrase", {{"passphrase", kOldPassphrase}});
    codes_ = app_.ok("get_recovery_codes");
    ASSERT_EQ(codes_.size(), 8u);
    ASSERT_EQ(unlock(kOldPassphrase)["success"], true);

    trust_ = app_.ok("create_trust", {{"name", "Family"}, {"trustType", "living"}})["id"];
    for (const auto& party : testing::parties_with_personal_values()) {
      const std::string id =
          app_.ok("create_entity",
                  {{"entityType", party.kind}, {"trustId", trust_}, {"name", party.name}, {"data", party.data}});
      if (party.kind == "grantor") grantor_ = id;
    }
    app_.ok("set_trust_tax_id", {{"trustId", trust_}, {"taxId", testing::kPersonalTaxId}});

    // Values no re-encryption may touch: plain, empty, NULL, a look-alike and a value sealed
    // under some other key, in every personal table; settings objects that hold no sealed tax id.
    const std::string foreign = *encrypt_with_key(kForeignKeyHex, "other key");
    exec(
        "INSERT INTO trusts (id, name, type, created_at, updated_at, trust_settings) VALUES "
        "('plain-t1', 'T', 'x', 'x', 'x', 'not json'), ('plain-t2', 'T', 'x', 'x', 'x', '{ \"tax_id\": 12 }'),"
        "('plain-t3', 'T', 'x', 'x', 'x', '{\"tax_id\":\"12-3456789\", \"b\":1}'),"
        "('plain-t4', 'T', 'x', 'x', 'x', '{\"tax_id\":\"" +
        std::string(kLookalike) +
        "\"}'),"
        "('plain-t5', 'T', 'x', 'x', 'x', '[\"tax_id\"]');"
        "INSERT INTO grantors (id, trust_id, name) VALUES ('plain-g', 'plain-t1', 'G');");
    for (const PiiTable& table : PII_FIELDS) {
      const std::string t(table.table);
      const std::string head = t == "grantor_versions" ? "INSERT INTO grantor_versions (id, grantor_id, version, name"
                               : t == "assets"         ? "INSERT INTO assets (id, trust_id, type, name"
                                                       : "INSERT INTO " + t + " (id, trust_id, name";
      const std::string owner = t == "grantor_versions" ? "'plain-g', 1"
                                : t == "assets"         ? "'plain-t1', 'cash'"
                                                        : "'plain-t1'";
      const std::string cols = ", " + std::string(table.columns[0]) + ", " + std::string(table.columns[1]) + ", " +
                               std::string(table.columns[2]) + ", " + std::string(table.columns[3]) + ")";
      exec(head + cols + " VALUES ('plain-" + t + "', " + owner + ", 'P', 'plain text', '', '" + kLookalike + "', '" +
           foreign + "')");
    }
  }

  json unlock(const char* passphrase) { return app_.ok("unlock_app", {{"passphrase", passphrase}}); }

  json change(const char* current, const char* next) {
    return json{{"currentPassphrase", current}, {"newPassphrase", next}};
  }

  void exec(const std::string& sql) {
    auto guard = app_.db().lock();
    auto done = execute_batch(guard->conn(), sql);
    ASSERT_TRUE(done) << sql << ": " << done.error();
  }

  // Every stored row the change or reset may write, as SQLite's text forms.
  Stored stored() {
    auto guard = app_.db().lock();
    Stored rows;
    for (const PiiTable& table : PII_FIELDS)
      rows[std::string(table.table)] = testing::query_rows(
          guard->conn(), "SELECT " + columns_of(table) + " FROM " + std::string(table.table) + " ORDER BY id");
    rows["trusts"] = testing::query_rows(guard->conn(), "SELECT id, trust_settings FROM trusts ORDER BY id");
    rows["settings"] = testing::query_rows(guard->conn(), "SELECT key, value FROM settings ORDER BY key");
    rows["recovery_codes"] =
        testing::query_rows(guard->conn(), "SELECT hash, consumed FROM recovery_codes ORDER BY hash");
    return rows;
  }

  // What the page reads back.
  json visible() {
    json entities = app_.ok("get_entities", {{"trustId", trust_}});
    entities["trust"].erase("trust_settings");  // the stored text, sealed tax id included
    return {entities, app_.ok("get_grantor_versions", {{"grantorId", grantor_}, {"entityType", "grantor"}}),
            app_.ok("get_trust_tax_id", {{"trustId", trust_}})};
  }

  std::optional<std::string> setting(const Stored& rows, std::string_view key) {
    for (const TextRow& row : rows.at("settings"))
      if (row[0] == key) return row[1];
    return std::nullopt;
  }

  // The loaded key's text; empty when none is loaded (a locked process holds none).
  std::string loaded_key() {
    const auto key = get_encryption_key();
    return key ? std::string(key->hex().view()) : std::string();
  }

  // The lock state as the fixture left it: unlocked with the old passphrase.
  void expect_old_state_in_memory(const std::string& old_key, const std::string& context) {
    EXPECT_EQ(loaded_key(), old_key) << context;
    EXPECT_EQ(get_passphrase_hash(), setting(stored(), "passphrase_hash")) << context;
  }

  testing::TestApp app_;
  json codes_;
  std::string trust_;
  std::string grantor_;
};

// Compares a table's rows before and after: a value sealed under the old key is sealed anew
// under the new one with the same plain text; every other value is unchanged. Returns the
// columns that held a re-encrypted value.
std::set<std::string> expect_reencrypted(const PiiTable& table, const std::vector<TextRow>& before,
                                         const std::vector<TextRow>& after, const std::string& old_key,
                                         const std::string& new_key) {
  std::set<std::string> rewritten;
  EXPECT_EQ(before.size(), after.size()) << table.table;
  for (std::size_t r = 0; r < std::min(before.size(), after.size()); ++r) {
    EXPECT_EQ(before[r][0], after[r][0]);
    for (std::size_t c = 1; c < before[r].size(); ++c) {
      const auto& was = before[r][c];
      const auto& now = after[r][c];
      const auto plain = was ? decrypt_with_key(old_key, *was) : std::nullopt;
      const std::string where =
          std::string(table.table) + "." + std::string(table.columns[c - 1]) + " of " + *before[r][0];
      if (!plain) {
        EXPECT_EQ(now, was) << where;
        continue;
      }
      EXPECT_TRUE(now) << where;
      if (!now) continue;
      EXPECT_NE(*now, *was) << where;
      EXPECT_EQ(decrypt_with_key(new_key, *now), plain) << where;
      rewritten.insert(std::string(table.columns[c - 1]));
    }
  }
  return rewritten;
}

TEST_F(PassphraseChange, ReencryptsEveryValueAndOnlyTheNewPassphraseUnlocks) {
  const Stored before = stored();
  const json seen = visible();
  const std::string old_key = loaded_key();

  EXPECT_EQ(app_.ok("change_passphrase", change(kOldPassphrase, kNewPassphrase)), "Passphrase changed successfully");
  const std::string new_key = loaded_key();
  ASSERT_NE(new_key, old_key);
  const Stored after = stored();

  for (const PiiTable& table : PII_FIELDS) {
    const auto rewritten = expect_reencrypted(table, before.at(std::string(table.table)),
                                              after.at(std::string(table.table)), old_key, new_key);
    // The fixture holds a sealed value in every personal column.
    EXPECT_EQ(rewritten.size(), table.columns.size()) << table.table;
  }
  // The sealed tax id is re-encrypted inside its object; every other settings text stays.
  for (std::size_t r = 0; r < before.at("trusts").size(); ++r) {
    const TextRow& was = before.at("trusts")[r];
    const TextRow& now = after.at("trusts")[r];
    if (was[0] != trust_) {
      EXPECT_EQ(now, was);
      continue;
    }
    const json settings = json::parse(*now[1]);
    EXPECT_NE(now[1], was[1]);
    EXPECT_EQ(decrypt_with_key(new_key, settings["tax_id"].get<std::string>()), testing::kPersonalTaxId);
    EXPECT_EQ(now[1]->rfind("{\"auto_regenerate\":true,\"tax_id\":\"", 0), 0u) << *now[1];
  }
  EXPECT_NE(setting(after, "passphrase_hash"), setting(before, "passphrase_hash"));
  EXPECT_NE(setting(after, "db_encryption_key"), setting(before, "db_encryption_key"));
  EXPECT_EQ(setting(after, "app_locked"), setting(before, "app_locked"));
  EXPECT_EQ(after.at("recovery_codes"), before.at("recovery_codes"));
  EXPECT_EQ(visible(), seen);

  // A new process: the old passphrase is refused, the new one unlocks and every value reads back.
  app_.ok("lock_app");
  reset_encryption_state();
  app_.ok("get_lock_state");
  EXPECT_EQ(unlock(kOldPassphrase)["success"], false);
  EXPECT_EQ(unlock(kNewPassphrase)["success"], true);
  EXPECT_EQ(visible(), seen);
  // Codes issued before the change still reset the passphrase.
  EXPECT_EQ(app_.ok("verify_recovery_code", {{"code", codes_[0]}}), true);
}

TEST_F(PassphraseChange, SamePassphraseStillReencrypts) {
  const Stored before = stored();
  const std::string old_key = loaded_key();
  EXPECT_EQ(app_.ok("change_passphrase", change(kOldPassphrase, kOldPassphrase)), "Passphrase changed successfully");
  ASSERT_NE(loaded_key(), old_key);  // a fresh salt gives a new key
  const Stored after = stored();
  for (const PiiTable& table : PII_FIELDS)
    EXPECT_EQ(expect_reencrypted(table, before.at(std::string(table.table)), after.at(std::string(table.table)),
                                 old_key, loaded_key())
                  .size(),
              table.columns.size());
}

TEST_F(PassphraseChange, RefusalsChangeNothing) {
  struct Case {
    const char* current;
    const char* next;
    std::string error;
  };
  const Case cases[] = {
      // The new passphrase's rules come first, even when the current one is wrong.
      {"wrong pass 1!", "short1!", "Passphrase must be at least 8 characters"},
      {kOldPassphrase, "no digits here!", "Passphrase must include at least one number"},
  };
  const Stored before = stored();
  const std::string old_key = loaded_key();
  for (const Case& c : cases) {
    EXPECT_EQ(app_.error("change_passphrase", change(c.current, c.next)), c.error) << c.current << " / " << c.next;
    EXPECT_EQ(stored(), before) << c.current;
    expect_old_state_in_memory(old_key, c.current);
  }
  // A refusal by the rules is no attempt at the current passphrase.
  EXPECT_EQ(failed_attempts(), 0u);
  EXPECT_NE(app_.error("change_passphrase", {{"newPassphrase", kNewPassphrase}}).find("currentPassphrase"),
            std::string::npos);
  EXPECT_EQ(stored(), before);
}

// A wrong current passphrase counts as a failed unlock does: the third starts the lockout, during
// which even the right one changes nothing, and an unlock is refused as well.
TEST_F(PassphraseChange, WrongCurrentPassphrasesCountTowardTheLockout) {
  const std::string old_key = loaded_key();
  const auto row = [&](const char* key) {
    auto guard = app_.db().lock();
    return lock_settings::read_setting_row(guard->conn(),
                                           std::string("SELECT value FROM settings WHERE key = '") + key + "'");
  };
  const auto hash_before = row("passphrase_hash");
  for (const char* wrong : {"wrong pass 1!", "", "wrong pass 2!"})
    EXPECT_EQ(app_.error("change_passphrase", change(wrong, kNewPassphrase)), kCurrentPassphraseIncorrectText) << wrong;
  EXPECT_EQ(row("failed_attempts"), std::optional<std::string>("3"));
  ASSERT_TRUE(row("lockout_until").has_value());

  const Stored locked_out = stored();
  EXPECT_EQ(app_.error("change_passphrase", change(kOldPassphrase, kNewPassphrase)),
            "Too many failed attempts. Try again in 5 minutes.");
  EXPECT_EQ(stored(), locked_out);
  EXPECT_EQ(row("passphrase_hash"), hash_before);
  expect_old_state_in_memory(old_key, kOldPassphrase);
  const json unlock = app_.ok("unlock_app", {{"passphrase", kOldPassphrase}});
  EXPECT_EQ(unlock["success"], false);
  EXPECT_EQ(unlock["failed_attempts"], 3);
}

TEST_F(PassphraseChange, ASuccessfulChangeClearsTheFailedAttempts) {
  EXPECT_EQ(app_.error("change_passphrase", change("wrong pass 1!", kNewPassphrase)), kCurrentPassphraseIncorrectText);
  EXPECT_EQ(failed_attempts(), 1u);
  EXPECT_EQ(app_.ok("change_passphrase", change(kOldPassphrase, kNewPassphrase)), "Passphrase changed successfully");
  EXPECT_EQ(failed_attempts(), 0u);
  auto guard = app_.db().lock();
  EXPECT_FALSE(lock_settings::read_setting_row(guard->conn(), lock_settings::kReadFailedAttempts));
  EXPECT_FALSE(lock_settings::read_setting_row(guard->conn(), lock_settings::kReadLockoutUntil));
}

struct Fault {
  const char* step;
  std::string install;
  std::string error;
  std::string remove = "DROP TRIGGER fault";
};

// A storage fault at each write of a change or reset, and one at its commit (a deferred
// foreign key that only the commit checks).
std::vector<Fault> faults_at_each_step() {
  auto abort_on = [](const std::string& when) {
    return "CREATE TRIGGER fault " + when + " BEGIN SELECT RAISE(ABORT, '" + kFault + "'); END";
  };
  std::vector<Fault> faults = {
      {"store hash", abort_on("BEFORE INSERT ON settings WHEN NEW.key = 'passphrase_hash'"), kFault},
      {"store key", abort_on("BEFORE INSERT ON settings WHEN NEW.key = 'db_encryption_key'"), kFault},
  };
  for (const PiiTable& table : PII_FIELDS)
    faults.push_back({table.table.data(), abort_on("BEFORE UPDATE ON " + std::string(table.table)), kFault});
  faults.push_back({"tax ids", abort_on("BEFORE UPDATE ON trusts"), kFault});
  faults.push_back({"commit",
                    "CREATE TABLE fault_parent (id TEXT PRIMARY KEY);"
                    "CREATE TABLE fault_child (p TEXT REFERENCES fault_parent(id) DEFERRABLE INITIALLY DEFERRED);"
                    "CREATE TRIGGER fault AFTER INSERT ON settings WHEN NEW.key = 'db_encryption_key' "
                    "BEGIN INSERT INTO fault_child VALUES ('missing'); END",
                    "FOREIGN KEY constraint failed",
                    "DROP TRIGGER fault; DROP TABLE fault_child; DROP TABLE fault_parent"});
  return faults;
}

TEST_F(PassphraseChange, FaultAtEachStepLeavesTheOldPassphraseAndEveryValue) {
  const Stored before = stored();
  const json seen = visible();
  const std::string old_key = loaded_key();
  for (const Fault& fault : faults_at_each_step()) {
    exec(fault.install);
    EXPECT_EQ(app_.error("change_passphrase", change(kOldPassphrase, kNewPassphrase)), fault.error) << fault.step;
    EXPECT_EQ(stored(), before) << fault.step;
    expect_old_state_in_memory(old_key, fault.step);
    exec(fault.remove);
  }
  EXPECT_EQ(visible(), seen);
  app_.ok("lock_app");
  EXPECT_EQ(unlock(kNewPassphrase)["success"], false);
  EXPECT_EQ(unlock(kOldPassphrase)["success"], true);
  EXPECT_EQ(visible(), seen);
}

TEST_F(PassphraseChange, FaultAtEachStepOfTheResetLeavesTheCodeUsable) {
  app_.ok("lock_app");
  std::vector<Fault> faults = faults_at_each_step();
  faults.push_back(
      {"use up the code",
       "CREATE TRIGGER fault BEFORE UPDATE ON recovery_codes BEGIN SELECT RAISE(ABORT, 'injected fault'); END",
       kFault});
  // A fault that ends the whole transaction at the (otherwise ignored) unlocked mark.
  faults.push_back({"unlocked mark ends the transaction",
                    "CREATE TRIGGER fault BEFORE INSERT ON settings WHEN NEW.key = 'app_locked' "
                    "BEGIN SELECT RAISE(ROLLBACK, 'injected fault'); END",
                    kFault});
  const Stored before = stored();
  const std::string old_key = loaded_key();
  const json reset = {{"recoveryCode", codes_[0]}, {"newPassphrase", kNewPassphrase}};
  for (const Fault& fault : faults) {
    exec(fault.install);
    EXPECT_EQ(app_.error("reset_passphrase_with_recovery", reset), fault.error) << fault.step;
    EXPECT_EQ(stored(), before) << fault.step;
    expect_old_state_in_memory(old_key, fault.step);
    EXPECT_EQ(app_.ok("check_lock_status"), true) << fault.step;
    EXPECT_EQ(app_.ok("verify_recovery_code", {{"code", codes_[0]}}), true) << fault.step;
    exec(fault.remove);
  }
  EXPECT_EQ(unlock(kOldPassphrase)["success"], true);
}

TEST_F(PassphraseChange, UnprotectableNewKeyAbortsTheChangeAndTheReset) {
  // A key file with the wrong mode is refused, so the new key cannot be stored protected.
  const auto key_file = user_key_store_dir() / kUserKeyFileName;
  ASSERT_EQ(::chmod(key_file.c_str(), 0644), 0);
  const Stored before = stored();
  const std::string old_key = loaded_key();
  EXPECT_EQ(app_.error("change_passphrase", change(kOldPassphrase, kNewPassphrase)), kProtectNewKeyFailedText);
  EXPECT_EQ(app_.error("reset_passphrase_with_recovery",
                       {{"recoveryCode", codes_[0]}, {"newPassphrase", kNewPassphrase}}),
            kProtectNewKeyFailedText);
  EXPECT_EQ(stored(), before);
  expect_old_state_in_memory(old_key, "unprotectable");
  ASSERT_EQ(::chmod(key_file.c_str(), 0600), 0);
  EXPECT_EQ(app_.ok("change_passphrase", change(kOldPassphrase, kNewPassphrase)), "Passphrase changed successfully");
}

void crash_now(sqlite3_context*, int, sqlite3_value**) { ::_exit(3); }

TEST_F(PassphraseChange, CrashHalfWayLeavesTheOldPassphraseAndEveryValue) {
  const Stored before = stored();
  const json seen = visible();
  // The process dies inside the change, after the hash, the key and two tables were rewritten.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    {
      auto guard = app_.db().lock();
      sqlite3_create_function(guard->conn(), "crash_now", 0, SQLITE_UTF8, nullptr, crash_now, nullptr, nullptr);
      execute_batch(guard->conn(), "CREATE TRIGGER fault BEFORE UPDATE ON grantors BEGIN SELECT crash_now(); END");
    }
    app_.call("change_passphrase", change(kOldPassphrase, kNewPassphrase));
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 3) << "the change did not reach the grantors";

  // The next process finds the rolled-back file.
  exec("DROP TRIGGER fault");
  EXPECT_EQ(stored(), before);
  reset_encryption_state();
  app_.ok("get_lock_state");
  EXPECT_EQ(unlock(kNewPassphrase)["success"], false);
  EXPECT_EQ(unlock(kOldPassphrase)["success"], true);
  EXPECT_EQ(visible(), seen);
}

TEST_F(PassphraseChange, AfterAChangeTheAppLockCanBeSwitchedOff) {
  // A new process at the lock screen: neither switching the lock off nor a change is allowed
  // there; the change belongs to the unlocked settings page.
  reset_encryption_state();
  app_.ok("get_lock_state");
  const Stored before = stored();
  EXPECT_EQ(app_.error("set_app_lock_enabled", {{"enabled", false}}), kAppLockOffWhileLockedText);
  EXPECT_EQ(app_.error("change_passphrase", change(kOldPassphrase, kNewPassphrase)), "The app is locked");
  EXPECT_EQ(stored(), before);
  EXPECT_EQ(unlock(kOldPassphrase)["success"], true);
  app_.ok("lock_app");
  EXPECT_EQ(unlock(kOldPassphrase)["success"], true);
  EXPECT_EQ(app_.ok("change_passphrase", change(kOldPassphrase, kNewPassphrase)), "Passphrase changed successfully");
  // The page was not locked by the change.
  EXPECT_EQ(app_.ok("check_lock_status"), false);
  EXPECT_EQ(app_.ok("set_app_lock_enabled", {{"enabled", false}}), nullptr);
  EXPECT_EQ(app_.ok("get_app_lock_enabled"), false);
}

TEST_F(PassphraseChange, ResetReencryptsEveryValueAndUnlocks) {
  const std::string old_key = loaded_key();
  app_.ok("lock_app");
  reset_encryption_state();  // the user comes back and has forgotten the passphrase
  app_.ok("get_lock_state");
  const Stored before = stored();
  EXPECT_EQ(app_.ok("reset_passphrase_with_recovery", {{"recoveryCode", codes_[3]}, {"newPassphrase", kNewPassphrase}}),
            "Passphrase reset successfully");
  const Stored after = stored();
  const std::string new_key = loaded_key();
  for (const PiiTable& table : PII_FIELDS)
    EXPECT_EQ(expect_reencrypted(table, before.at(std::string(table.table)), after.at(std::string(table.table)),
                                 old_key, new_key)
                  .size(),
              table.columns.size());
  EXPECT_EQ(setting(after, "app_locked"), "false");
  EXPECT_EQ(app_.ok("check_lock_status"), false);
  // The proven reset allows the lock to be switched off.
  EXPECT_EQ(app_.ok("set_app_lock_enabled", {{"enabled", false}}), nullptr);
  app_.ok("set_app_lock_enabled", {{"enabled", true}});

  reset_encryption_state();
  app_.ok("get_lock_state");
  EXPECT_EQ(unlock(kOldPassphrase)["success"], false);
  EXPECT_EQ(unlock(kNewPassphrase)["success"], true);
  const json seen = visible();
  EXPECT_EQ(seen[2], testing::kPersonalTaxId);
}

TEST_F(PassphraseChange, ResetGoesOnWhenTheUnlockedMarkCannotBeStored) {
  app_.ok("lock_app");
  exec(
      "CREATE TRIGGER fault BEFORE INSERT ON settings WHEN NEW.key = 'app_locked' "
      "BEGIN SELECT RAISE(ABORT, 'injected fault'); END");
  EXPECT_EQ(app_.ok("reset_passphrase_with_recovery", {{"recoveryCode", codes_[1]}, {"newPassphrase", kNewPassphrase}}),
            "Passphrase reset successfully");
  EXPECT_EQ(setting(stored(), "app_locked"), "true");
  EXPECT_EQ(app_.ok("verify_recovery_code", {{"code", codes_[1]}}), false);
  exec("DROP TRIGGER fault");
  app_.ok("lock_app");
  EXPECT_EQ(unlock(kNewPassphrase)["success"], true);
}

// A reset whose stored key opens none of the sealed values (no row, or one left holding some other
// key) would replace the key form and leave every value under a key no passphrase gives: it is
// refused, nothing changes and the code stays usable. The next unlock stores the key again, and
// the reset then goes through.
TEST_F(PassphraseChange, ResetWithoutTheValuesKeyChangesNothing) {
  const json seen = visible();
  const std::string other = *lock_settings::protect_data_key(*DataKey::from_hex(std::string(64, 'c')));
  const std::pair<const char*, std::string> damages[] = {
      {"no stored key", "DELETE FROM settings WHERE key = 'db_encryption_key'"},
      {"another key stored", "UPDATE settings SET value = '" + other + "' WHERE key = 'db_encryption_key'"},
  };
  const json reset = {{"recoveryCode", codes_[2]}, {"newPassphrase", kNewPassphrase}};
  for (const auto& [what, sql] : damages) {
    exec(sql);
    app_.ok("lock_app");
    const Stored before = stored();
    EXPECT_EQ(app_.error("reset_passphrase_with_recovery", reset), kResetKeyDoesNotOpenText) << what;
    EXPECT_EQ(stored(), before) << what;
    EXPECT_EQ(app_.ok("check_lock_status"), true) << what;
    EXPECT_EQ(app_.ok("verify_recovery_code", {{"code", codes_[2]}}), true) << what;
    ASSERT_EQ(unlock(kOldPassphrase)["success"], true) << what;
    EXPECT_EQ(visible(), seen) << what;
  }
  app_.ok("lock_app");
  EXPECT_EQ(app_.ok("reset_passphrase_with_recovery", reset), "Passphrase reset successfully");
  EXPECT_EQ(visible(), seen);
}

TEST_F(PassphraseChange, ResetDuringALockoutEndsTheLockout) {
  app_.ok("lock_app");
  for (int i = 0; i < 3; ++i) unlock("wrong pass 1!");
  ASSERT_TRUE(setting(stored(), "lockout_until"));
  EXPECT_EQ(app_.ok("reset_passphrase_with_recovery", {{"recoveryCode", codes_[4]}, {"newPassphrase", kNewPassphrase}}),
            "Passphrase reset successfully");
  // The page says "You are now unlocked.": so it is, and a later start finds no lockout.
  EXPECT_EQ(app_.ok("check_lock_status"), false);
  EXPECT_FALSE(setting(stored(), "lockout_until"));
  EXPECT_FALSE(setting(stored(), "failed_attempts"));
  EXPECT_EQ(app_.ok("get_entities", {{"trustId", trust_}})["grantors"].size(), 1u);
  EXPECT_EQ(app_.ok("get_lock_state"),
            json({{"has_passphrase", true}, {"is_locked", true}, {"lockout_until", nullptr}}));
  const json answer = unlock(kNewPassphrase);
  EXPECT_EQ(answer["success"], true);
  EXPECT_EQ(answer["failed_attempts"], 0);
}

// A storage fault can end the whole transaction with the statement that met it, as SQLite does
// on an I/O error or a full disk (RAISE(ROLLBACK) does the same). The clearing of the lockout rows
// that meets it stops the change or the reset: what follows would otherwise be stored statement
// by statement, the new passphrase committed under an error reply.
TEST_F(PassphraseChange, AFaultThatEndsTheTransactionAtTheLockoutRowsChangesNothing) {
  EXPECT_EQ(app_.error("change_passphrase", change("wrong pass 1!", kNewPassphrase)), kCurrentPassphraseIncorrectText);
  ASSERT_TRUE(setting(stored(), "failed_attempts"));
  exec(
      "CREATE TRIGGER fault BEFORE DELETE ON settings WHEN OLD.key = 'failed_attempts' "
      "BEGIN SELECT RAISE(ROLLBACK, 'disk I/O error'); END");
  const Stored before = stored();
  const std::string old_key = loaded_key();
  EXPECT_EQ(app_.error("change_passphrase", change(kOldPassphrase, kNewPassphrase)), "disk I/O error");
  EXPECT_EQ(app_.error("reset_passphrase_with_recovery",
                       {{"recoveryCode", codes_[0]}, {"newPassphrase", kNewPassphrase}}),
            "disk I/O error");
  EXPECT_EQ(stored(), before);
  expect_old_state_in_memory(old_key, "rolled back at the lockout rows");
  exec("DROP TRIGGER fault");
  app_.ok("lock_app");
  EXPECT_EQ(unlock(kNewPassphrase)["success"], false);
  EXPECT_EQ(unlock(kOldPassphrase)["success"], true);
}

}  // namespace
}  // namespace brindlemar
