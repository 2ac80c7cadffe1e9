// The data key's form across versions: a database written by the build before the key had a salt
// of its own (the committed fixture) unlocks, reads back every value, and moves to the current
// form in one transaction, after which only the full-cost derivation opens a stored value.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "crypto/base64.h"
#include "crypto/crypto.h"
#include "crypto/hex.h"
#include "encryption/field_encryption.h"
#include "encryption/passphrase.h"
#include "encryption/pii_fields.h"
#include "platform/file_changes.h"
#include "platform/user_key_store.h"
#include "services/security_service/security_service.h"
#include "support/host_process.h"
#include "support/sqlite_file.h"
#include "support/test_db.h"

namespace brindlemar {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// The fixture's passphrase and contents: one trust, one party of each kind whose personal
// columns hold "PII<kind.column>", a grantor version, and the tax identifier "PII<tax_id>".
constexpr const char* kFixturePassphrase = "fixture pass 1!";
const fs::path kFixture = fs::path(BRINDLEMAR_SOURCE_DIR) / "tests" / "fixtures" / "field_key_form1.db";

std::string expected_value(std::string_view kind, std::string_view column) {
  return "PII<" + std::string(kind) + "." + std::string(column) + ">";
}

std::optional<std::string> stored_setting(const fs::path& db, std::string_view key) {
  testing::RawFile file(db);
  const auto rows = testing::query_rows(file.conn(), "SELECT value FROM settings WHERE key = ?1", {key});
  if (rows.empty()) return std::nullopt;
  return rows[0][0];
}

std::string hash_salt(const fs::path& db) {
  return split_passphrase_hash(stored_setting(db, "passphrase_hash").value())->salt;
}

std::string legacy_key(const fs::path& db) {
  return std::string(derive_field_key(kFixturePassphrase, {kLegacyFieldKeyVersion, hash_salt(db)})->hex().view());
}

// The key of the stored form 2, derived from scratch: PBKDF2-HMAC-SHA-256 over the form's own
// salt with the full count of iterations.
std::string key_with_iterations(const fs::path& db, std::uint32_t iterations) {
  const auto salt = base64_decode(stored_setting(db, "field_key_salt").value()).value();
  std::vector<std::uint8_t> key(32);
  EXPECT_TRUE(pbkdf2_hmac_sha256(kFixturePassphrase, salt, iterations, key));
  return hex_encode(key);
}

// Every non-empty personal value stored in the file (the tables' columns and the tax identifier).
std::vector<std::string> stored_personal_values(const fs::path& db) {
  testing::RawFile file(db);
  std::vector<std::string> values;
  for (const PiiTable& table : PII_FIELDS)
    for (std::string_view column : table.columns)
      for (const auto& row :
           testing::query_rows(file.conn(), "SELECT " + std::string(column) + " FROM " + std::string(table.table) +
                                                " WHERE " + std::string(column) + " <> ''"))
        values.push_back(row[0].value());
  for (const auto& row :
       testing::query_rows(file.conn(), "SELECT json_extract(trust_settings, '$.tax_id') FROM trusts"))
    if (row[0]) values.push_back(*row[0]);
  return values;
}

// How many of the stored values open under the key.
std::size_t opened_by(const std::vector<std::string>& values, const std::string& key) {
  std::size_t count = 0;
  for (const std::string& value : values) count += decrypt_with_key(key, value) ? 1 : 0;
  return count;
}

class FieldKeyForm1 : public ::testing::Test {
 public:
  void SetUp() override {
    fs::create_directories(data());
    fs::copy_file(kFixture, db());
  }
  fs::path data() const { return dir_.data(); }
  fs::path db() const { return dir_.db_file(); }

  // A new process as the page starts it: the lock state first, then the unlock.
  static bool unlock(testing::HostProcess& host) {
    return testing::unlock(host, kFixturePassphrase)["success"] == true;
  }

  // Every personal value reads back as the fixture's build wrote it.
  static void expect_values_read_back(testing::HostProcess& host) {
    const json trusts = host.value("get_trusts");
    ASSERT_EQ(trusts.size(), 1u);
    const std::string trust = trusts[0]["id"];
    const json entities = host.value("get_entities", {{"trustId", trust}});
    std::size_t checked = 0;
    for (const PiiTable& table : PII_FIELDS) {
      if (table.entity_type.empty()) continue;
      const json& list = entities[std::string(table.table)];
      const auto party = std::find_if(list.begin(), list.end(), [&](const json& p) {
        return p["name"] == "Party " + std::string(table.entity_type);
      });
      ASSERT_NE(party, list.end()) << table.table;
      for (std::string_view column : table.columns) {
        EXPECT_EQ((*party)[std::string(column)], expected_value(table.entity_type, column))
            << table.table << "." << column;
        ++checked;
      }
    }
    EXPECT_EQ(checked, 39u);
    EXPECT_EQ(host.value("get_trust_tax_id", {{"trustId", trust}}), "PII<tax_id>");
    const json versions =
        host.value("get_grantor_versions", {{"grantorId", entities["grantors"][0]["id"]}, {"entityType", "grantor"}});
    ASSERT_EQ(versions.size(), 2u);
    for (const json& version : versions) EXPECT_EQ(version["email"], "PII<grantor.email>");
  }

 protected:
  testing::HostFolder dir_;
};

TEST_F(FieldKeyForm1, UnlocksReadsBackAndMovesToTheFullCostForm) {
  // The fixture is of the older form: no version row, every value under the cheap key.
  ASSERT_FALSE(stored_setting(db(), "field_key_version"));
  const std::vector<std::string> before = stored_personal_values(db());
  ASSERT_EQ(before.size(), 39u + 12u + 1u);  // the parties, the grantor's two versions, the tax identifier
  const std::string cheap = legacy_key(db());
  EXPECT_EQ(opened_by(before, cheap), before.size());

  {
    testing::HostProcess host(data());
    ASSERT_TRUE(unlock(host));
    expect_values_read_back(host);
  }

  EXPECT_EQ(stored_setting(db(), "field_key_version"), "2");
  EXPECT_EQ(base64_decode(stored_setting(db(), "field_key_salt").value())->size(), 32u);
  EXPECT_NE(stored_setting(db(), "field_key_salt"), hash_salt(db()));
  const std::vector<std::string> after = stored_personal_values(db());
  ASSERT_EQ(after.size(), before.size());
  // A guess tested against a stored value now costs the full derivation: neither the cheap key,
  // nor the stored check itself, nor a shorter count over the right salt opens anything.
  EXPECT_EQ(opened_by(after, cheap), 0u);
  const std::string check =
      hex_encode(*base64_decode(split_passphrase_hash(*stored_setting(db(), "passphrase_hash"))->hash));
  EXPECT_EQ(opened_by(after, check), 0u);
  EXPECT_EQ(opened_by(after, key_with_iterations(db(), kLegacyDataKeyIterations)), 0u);
  EXPECT_EQ(opened_by(after, key_with_iterations(db(), kFieldKeyIterations)), after.size());

  // The next start takes the current form as it is.
  testing::HostProcess host(data());
  ASSERT_TRUE(unlock(host));
  expect_values_read_back(host);
  EXPECT_EQ(host.value("unlock_app", {{"passphrase", "wrong guess 1!"}})["success"], false);
}

// What one stopped unlock left: whether it ran to its end, whether the move was committed.
struct StopOutcome {
  bool finished = false;
  bool moved = false;
};

// More values under the cheap key than the fixture holds, so the move spans several pages.
constexpr int kExtraBeneficiaries = 40;

class StoppedMove : public FieldKeyForm1 {
 public:
  void SetUp() override {
    FieldKeyForm1::SetUp();
    const std::string cheap = legacy_key(db());
    testing::RawFile file(db());
    const std::string trust = testing::query_value(file.conn(), "SELECT id FROM trusts").value();
    file.exec("BEGIN");
    for (int i = 0; i < kExtraBeneficiaries; ++i) {
      std::string sql =
          "INSERT INTO beneficiaries (id, trust_id, name, address, city, state, zip, email, phone) VALUES ('b" +
          std::to_string(i) + "', '" + trust + "', 'Extra'";
      for (const char* column : {"address", "city", "state", "zip", "email", "phone"})
        sql += ", '" + encrypt_with_key(cheap, std::string(column) + " " + std::to_string(i)).value() + "'";
      file.exec(sql + ")");
    }
    file.exec("COMMIT");
    fs::copy_file(db(), original());
  }
  fs::path original() const { return dir_.path() / "original.db"; }

  // The host stopped after its `changes`th change to the files during an unlock that moves the
  // key (not at all when the unlock ends first): one form is whole, every stored value opening
  // under the key the stored rows describe, and the next unlock reads everything back.
  StopOutcome stop_after(std::uint64_t changes) {
    fs::copy_file(original(), db(), fs::copy_options::overwrite_existing);
    fs::remove(data() / "brindlemar.db-journal");
    StopOutcome outcome;
    {
      testing::HostProcess host(data(), {.variables = {{kStopAfterWritesVariable, std::to_string(changes)}}});
      host.send("get_lock_state", json::object());
      if (host.read_line()) {
        host.send("unlock_app", {{"passphrase", kFixturePassphrase}});
        outcome.finished = host.read_line().has_value();
      }
      if (!outcome.finished) {
        EXPECT_EQ(host.wait(), kFileChangeStopExitCode) << "stop after change " << changes;
      }
    }
    // SQLite rolls a hot journal back when the file is next opened: look through a connection.
    const std::vector<std::string> values = stored_personal_values(db());
    const auto version = stored_setting(db(), "field_key_version");
    outcome.moved = version.has_value();
    const std::string key = version ? key_with_iterations(db(), kFieldKeyIterations) : legacy_key(db());
    EXPECT_EQ(opened_by(values, key), values.size()) << "stop after change " << changes;

    testing::HostProcess host(data());
    EXPECT_TRUE(unlock(host)) << "stop after change " << changes;
    expect_values_read_back(host);
    EXPECT_EQ(host.value("get_entities", {{"trustId", host.value("get_trusts")[0]["id"]}})["beneficiaries"].size(),
              kExtraBeneficiaries + 1u);
    return outcome;
  }
};

// Stops after every fifth change from the first on until one unlock runs to its end, then after
// the unlock's last change (the commit's own), found by stepping back from there.
TEST_F(StoppedMove, AStopAtAnyPointOfTheMoveLeavesEitherFormWhole) {
  constexpr std::uint64_t kStride = 5;
  int stops_before_commit = 0, stops_after_commit = 0;
  auto count = [&](const StopOutcome& outcome) {
    if (!outcome.finished) ++(outcome.moved ? stops_after_commit : stops_before_commit);
  };
  std::uint64_t first_finished = 1;
  for (;; first_finished += kStride) {
    ASSERT_LT(first_finished, 1000u) << "the unlock never ran to its end";
    const StopOutcome outcome = stop_after(first_finished);
    if (HasFailure()) return;
    count(outcome);
    if (outcome.finished) break;
  }
  for (std::uint64_t changes = first_finished - 1; changes > 0 && changes + kStride > first_finished; --changes) {
    const StopOutcome outcome = stop_after(changes);
    count(outcome);
    if (!outcome.finished || HasFailure()) break;
  }
  // The stops land on both sides of the move's commit.
  EXPECT_GT(stops_before_commit, 0);
  EXPECT_GT(stops_after_commit, 0);
  std::printf("stops before the move's commit: %d, after it: %d\n", stops_before_commit, stops_after_commit);
}

// A key store that cannot protect the moved key (a key file others may read) stops the move: the
// unlock fails with its text and the folder keeps its old form whole. Mended, the next unlock
// moves it, and a start with the app lock off then opens every value from the stored key alone.
TEST_F(FieldKeyForm1, AKeyStoreThatCannotProtectStopsTheMove) {
  ASSERT_TRUE(protect_for_user(std::vector<std::uint8_t>{1}));  // makes the user's key file
  const fs::path key_file = user_key_store_dir() / kUserKeyFileName;
  ASSERT_EQ(::chmod(key_file.c_str(), 0644), 0);
  const auto stored_key = stored_setting(db(), "db_encryption_key");
  for (int attempt = 0; attempt < 2; ++attempt) {
    testing::HostProcess host(data());
    host.value("get_lock_state");
    const json reply = host.request("unlock_app", {{"passphrase", kFixturePassphrase}});
    EXPECT_EQ(reply["ok"], false) << reply;
    EXPECT_EQ(reply["error"], kProtectNewKeyFailedText);
    EXPECT_EQ(host.value("check_lock_status"), true);
    EXPECT_EQ(host.request("get_trusts")["error"], "The app is locked");
  }
  EXPECT_FALSE(stored_setting(db(), "field_key_version"));
  EXPECT_EQ(stored_setting(db(), "db_encryption_key"), stored_key);
  const std::vector<std::string> values = stored_personal_values(db());
  EXPECT_EQ(opened_by(values, legacy_key(db())), values.size());

  ASSERT_EQ(::chmod(key_file.c_str(), 0600), 0);
  {
    testing::HostProcess host(data());
    ASSERT_TRUE(unlock(host));
    expect_values_read_back(host);
    host.value("set_app_lock_enabled", {{"enabled", false}});
  }
  EXPECT_EQ(stored_setting(db(), "field_key_version"), "2");
  testing::HostProcess host(data());
  EXPECT_EQ(host.value("get_lock_state")["is_locked"], false);
  expect_values_read_back(host);
}

// A recovery reset opens the values with the stored key. When it cannot (the key store unusable,
// no stored key, or the row still holding the old form's key beside values already moved), the
// reset is refused and changes nothing, the code stays usable; mended, the reset re-encrypts and
// every value reads back under the new passphrase.
TEST_F(FieldKeyForm1, ARecoveryResetThatCannotOpenTheValuesChangesNothing) {
  const std::string old_form_key = legacy_key(db());
  json codes;
  {
    testing::HostProcess host(data());
    ASSERT_TRUE(unlock(host));
    codes = host.value("get_recovery_codes");
  }
  ASSERT_EQ(stored_setting(db(), "field_key_version"), "2");
  const fs::path key_file = user_key_store_dir() / kUserKeyFileName;
  const std::string moved_row = stored_setting(db(), "db_encryption_key").value();
  const auto old_form_blob = protect_for_user(as_bytes(old_form_key));
  ASSERT_TRUE(old_form_blob);
  const std::string old_form_row = base64_encode(*old_form_blob);
  auto store_row = [&](const std::string& row) {
    testing::RawFile file(db());
    file.exec("UPDATE settings SET value = '" + row + "' WHERE key = 'db_encryption_key'");
  };

  struct Damage {
    const char* what;
    std::function<void()> apply;
    std::function<void()> mend;
    const char* refusal;
  };
  const Damage damages[] = {
      {"key file others may read", [&] { ::chmod(key_file.c_str(), 0644); }, [&] { ::chmod(key_file.c_str(), 0600); },
       kProtectNewKeyFailedText},
      {"no stored key", [&] { testing::RawFile(db()).exec("DELETE FROM settings WHERE key = 'db_encryption_key'"); },
       [&] { testing::RawFile(db()).exec("INSERT INTO settings VALUES ('db_encryption_key', '" + moved_row + "')"); },
       kResetKeyDoesNotOpenText},
      {"the old form's key stored", [&] { store_row(old_form_row); }, [&] { store_row(moved_row); },
       kResetKeyDoesNotOpenText},
  };
  const json reset = {{"recoveryCode", codes[0]}, {"newPassphrase", "after reset 2!"}};
  for (const Damage& damage : damages) {
    damage.apply();
    const std::vector<std::string> values = stored_personal_values(db());
    const auto hash = stored_setting(db(), "passphrase_hash");
    const auto salt = stored_setting(db(), "field_key_salt");
    {
      testing::HostProcess host(data());
      host.value("get_lock_state");
      const json reply = host.request("reset_passphrase_with_recovery", reset);
      EXPECT_EQ(reply["ok"], false) << damage.what;
      EXPECT_EQ(reply["error"], damage.refusal) << damage.what;
      EXPECT_EQ(host.value("verify_recovery_code", {{"code", codes[0]}}), true) << damage.what;
      EXPECT_EQ(host.value("check_lock_status"), true) << damage.what;
    }
    EXPECT_EQ(stored_personal_values(db()), values) << damage.what;
    EXPECT_EQ(stored_setting(db(), "passphrase_hash"), hash) << damage.what;
    EXPECT_EQ(stored_setting(db(), "field_key_salt"), salt) << damage.what;
    damage.mend();
  }

  testing::HostProcess host(data());
  host.value("get_lock_state");
  EXPECT_EQ(host.value("reset_passphrase_with_recovery", reset), "Passphrase reset successfully");
  host.value("lock_app");
  EXPECT_EQ(host.value("unlock_app", {{"passphrase", kFixturePassphrase}})["success"], false);
  EXPECT_EQ(host.value("unlock_app", {{"passphrase", "after reset 2!"}})["success"], true);
  expect_values_read_back(host);
}

}  // namespace
}  // namespace brindlemar
