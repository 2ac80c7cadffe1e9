// The data key's form across versions: a database written by the build before the key had a salt
// of its own (the committed fixture) unlocks, reads back every value, and moves to the current
// form in one transaction, after which only the full-cost derivation opens a stored value.
#include <gtest/gtest.h>

#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "crypto/base64.h"
#include "crypto/crypto.h"
#include "crypto/hex.h"
#include "encryption/field_encryption.h"
#include "encryption/passphrase.h"
#include "encryption/pii_fields.h"
#include "support/host_process.h"
#include "support/sqlite_file.h"
#include "support/test_db.h"

namespace brindlemar {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// The fixture's passphrase and contents: one trust, one party of each kind whose personal
// columns hold "PII<kind.column>", a grantor version, and the tax identifier "PII<tax_id>".
constexpr const char* kPassphrase = "fixture pass 1!";
const fs::path kFixture = fs::path(BRINDLEMAR_SOURCE_DIR) / "tests" / "fixtures" / "field_key_form1.db";

std::string expected_value(std::string_view kind, std::string_view column) {
  return "PII<" + std::string(kind) + "." + std::string(column) + ">";
}

std::optional<std::string> setting(const fs::path& db, std::string_view key) {
  testing::RawFile file(db);
  const auto rows = testing::query_rows(file.conn(), "SELECT value FROM settings WHERE key = ?1", {key});
  if (rows.empty()) return std::nullopt;
  return rows[0][0];
}

std::string hash_salt(const fs::path& db) {
  return split_passphrase_hash(setting(db, "passphrase_hash").value())->salt;
}

std::string legacy_key(const fs::path& db) {
  return std::string(derive_field_key(kPassphrase, {kLegacyFieldKeyVersion, hash_salt(db)})->hex().view());
}

// The key of the stored form 2, derived from scratch: PBKDF2-HMAC-SHA-256 over the form's own
// salt with the full count of iterations.
std::string key_with_iterations(const fs::path& db, std::uint32_t iterations) {
  const auto salt = base64_decode(setting(db, "field_key_salt").value()).value();
  std::vector<std::uint8_t> key(32);
  EXPECT_TRUE(pbkdf2_hmac_sha256(kPassphrase, salt, iterations, key));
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
    ::setenv("XDG_CONFIG_HOME", (dir_.path() / "config").c_str(), 1);
    fs::create_directories(data());
    fs::copy_file(kFixture, db());
  }
  fs::path data() const { return dir_.path() / "data"; }
  fs::path db() const { return data() / "brindlemar.db"; }

  // A new process as the page starts it: the lock state first, then the unlock.
  static bool unlock(testing::HostProcess& host) {
    host.value("get_lock_state");
    return host.value("unlock_app", {{"passphrase", kPassphrase}})["success"] == true;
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
  testing::TempDir dir_;
};

TEST_F(FieldKeyForm1, UnlocksReadsBackAndMovesToTheFullCostForm) {
  // The fixture is of the older form: no version row, every value under the cheap key.
  ASSERT_FALSE(setting(db(), "field_key_version"));
  const std::vector<std::string> before = stored_personal_values(db());
  ASSERT_EQ(before.size(), 39u + 12u + 1u);  // the parties, the grantor's two versions, the tax identifier
  const std::string cheap = legacy_key(db());
  EXPECT_EQ(opened_by(before, cheap), before.size());

  {
    testing::HostProcess host(data());
    ASSERT_TRUE(unlock(host));
    expect_values_read_back(host);
  }

  EXPECT_EQ(setting(db(), "field_key_version"), "2");
  EXPECT_EQ(base64_decode(setting(db(), "field_key_salt").value())->size(), 32u);
  EXPECT_NE(setting(db(), "field_key_salt"), hash_salt(db()));
  const std::vector<std::string> after = stored_personal_values(db());
  ASSERT_EQ(after.size(), before.size());
  // A guess tested against a stored value now costs the full derivation: neither the cheap key,
  // nor the stored check itself, nor a shorter count over the right salt opens anything.
  EXPECT_EQ(opened_by(after, cheap), 0u);
  const std::string check = hex_encode(*base64_decode(split_passphrase_hash(*setting(db(), "passphrase_hash"))->hash));
  EXPECT_EQ(opened_by(after, check), 0u);
  EXPECT_EQ(opened_by(after, key_with_iterations(db(), kLegacyDataKeyIterations)), 0u);
  EXPECT_EQ(opened_by(after, key_with_iterations(db(), kFieldKeyIterations)), after.size());

  // The next start takes the current form as it is.
  testing::HostProcess host(data());
  ASSERT_TRUE(unlock(host));
  expect_values_read_back(host);
  EXPECT_EQ(host.value("unlock_app", {{"passphrase", "wrong guess 1!"}})["success"], false);
}

// A kill at any moment of the move leaves one form whole: every stored value opens under the key
// the stored rows describe, and the next unlock reads everything back.
TEST_F(FieldKeyForm1, AKillDuringTheMoveLeavesEitherFormWhole) {
  // Many more values under the cheap key, so the move takes long enough to be caught part way.
  {
    const std::string cheap = legacy_key(db());
    testing::RawFile file(db());
    const std::string trust = testing::query_value(file.conn(), "SELECT id FROM trusts").value();
    file.exec("BEGIN");
    for (int i = 0; i < 800; ++i) {
      std::string sql =
          "INSERT INTO beneficiaries (id, trust_id, name, address, city, state, zip, email, phone) VALUES ('b" +
          std::to_string(i) + "', '" + trust + "', 'Extra'";
      for (const char* column : {"address", "city", "state", "zip", "email", "phone"})
        sql += ", '" + encrypt_with_key(cheap, std::string(column) + " " + std::to_string(i)).value() + "'";
      file.exec(sql + ")");
    }
    file.exec("COMMIT");
  }
  const fs::path original = dir_.path() / "original.db";
  fs::copy_file(db(), original);

  // How long a whole unlock with the move takes here.
  const auto started = std::chrono::steady_clock::now();
  {
    testing::HostProcess host(data());
    ASSERT_TRUE(unlock(host));
  }
  const auto whole = std::chrono::steady_clock::now() - started;

  int moved = 0;
  for (int point = 1; point <= 10; ++point) {
    fs::copy_file(original, db(), fs::copy_options::overwrite_existing);
    fs::remove(data() / "brindlemar.db-journal");
    {
      testing::HostProcess host(data());
      host.value("get_lock_state");
      host.send("unlock_app", {{"passphrase", kPassphrase}});
      std::this_thread::sleep_for(whole * point / 11);
      host.kill();
    }
    // SQLite rolls a hot journal back when the file is next opened: look through a connection.
    const std::vector<std::string> values = stored_personal_values(db());
    const auto version = setting(db(), "field_key_version");
    const std::string key = version ? key_with_iterations(db(), kFieldKeyIterations) : legacy_key(db());
    EXPECT_EQ(opened_by(values, key), values.size()) << "kill point " << point;
    moved += version ? 1 : 0;

    testing::HostProcess host(data());
    ASSERT_TRUE(unlock(host)) << "kill point " << point;
    expect_values_read_back(host);
    EXPECT_EQ(host.value("get_entities", {{"trustId", host.value("get_trusts")[0]["id"]}})["beneficiaries"].size(),
              801u);
  }
  // Kills spread over the whole unlock land on both sides of its commit.
  EXPECT_LT(moved, 10);
  std::printf("kill points after the move's commit: %d of 10 (whole unlock %lld ms)\n", moved,
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(whole).count()));
}

}  // namespace
}  // namespace brindlemar
