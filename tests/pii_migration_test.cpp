// The one-time encryption of personal values by the first successful unlock, checked in the
// database file itself.
#include <gtest/gtest.h>

#include <map>

#include <fmt/format.h>

#include "db/statement.h"
#include "encryption/encryption_state.h"
#include "encryption/field_encryption.h"
#include "encryption/pii_fields.h"
#include "encryption/pii_migration.h"
#include "services/security_service/security_service.h"
#include "support/sqlite_file.h"
#include "support/test_db.h"

namespace brindlemar {
namespace {

using testing::TestApp;

// Checks the encryption of plain personal values by writing rows with raw SQL, running the
// migration through unlock_app or straight through run_pii_migration, and reading the cells back.
// PII_FIELDS steers both the fixture and the checks, so a column added to it is tested as soon as
// its table has a row here. The tax identifier inside trust_settings is handled apart, being one
// member of a JSON text. A passphrase has to be set before the unlock, and a first successful
// unlock leaves pii_migration_done in the settings.
constexpr const char* kMigrationPassphrase = "correct horse 1!";
// Used where the migration is called directly and no unlock has loaded a key; 64 hex digits make
// 32 bytes.
constexpr std::string_view kMigrationKeyHex = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";

// A marker text per personal column, distinctive enough to find in the file's bytes.
std::string plain_value(std::string_view table, std::string_view column) {
  // For "grantors" and "email" this gives "PLAIN<grantors.email>": the shared start lets one
  // search find any leftover, and the rest tells which column it came from.
  return "PLAIN<" + std::string(table) + "." + std::string(column) + ">";
}

// One trust with one row of every personal table, every personal column holding a plain value.
void write_plain_fixture(TestApp& app) {
  // Each table in PII_FIELDS needs its row here, as the UPDATE below has no WHERE clause and
  // changes nothing in an empty table. The keys of trust_settings are out of alphabetical order on
  // purpose of the later check, which expects them sorted.
  app.exec(
      "INSERT INTO trusts (id, name, type, created_at, updated_at, trust_settings) VALUES "
      "('t1', 'Trust', 'revocable', 'x', 'x', "
      "'{\"title_format\":\"A\",\"tax_id\":\"PLAIN<tax_id>\",\"auto_regenerate\":true}');"
      "INSERT INTO beneficiaries (id, trust_id, name) VALUES ('b1', 't1', 'Ben');"
      "INSERT INTO trustees (id, trust_id, name, powers) VALUES ('e1', 't1', 'Tess', 'all powers');"
      "INSERT INTO grantors (id, trust_id, name) VALUES ('g1', 't1', 'Gail');"
      "INSERT INTO grantor_versions (id, grantor_id, version, name) VALUES ('v1', 'g1', 1, 'Gail');"
      "INSERT INTO representatives (id, trust_id, name) VALUES ('r1', 't1', 'Rita');"
      "INSERT INTO trust_protectors (id, trust_id, name) VALUES ('p1', 't1', 'Pat');"
      "INSERT INTO assets (id, trust_id, name, type) VALUES ('a1', 't1', 'House', 'real_estate');");
  for (const PiiTable& table : PII_FIELDS)
    for (std::string_view column : table.columns) {
      auto guard = app.db().lock();
      // SQL cannot bind table or column names, so they are joined into the text; the value itself
      // is bound.
      const std::string sql = "UPDATE " + std::string(table.table) + " SET " + std::string(column) + " = ?";
      // A failed ASSERT returns from this helper, not from the test that called it.
      ASSERT_TRUE(execute_sql(guard->conn(), sql, {plain_value(table.table, column)}));
    }
}

// Reads the first row of each table, which is enough for the one-row fixture. NULL becomes
// nullopt, so two snapshots compared with == also tell NULL from an empty text.
std::map<std::string, std::optional<std::string>> personal_column_values(TestApp& app) {
  std::map<std::string, std::optional<std::string>> values;
  for (const PiiTable& table : PII_FIELDS)
    for (std::string_view column : table.columns)
      values[std::string(table.table) + "." + std::string(column)] =
          app.query_rows("SELECT " + std::string(column) + " FROM " + std::string(table.table))[0][0];
  values["trusts.trust_settings"] = app.query_rows("SELECT trust_settings FROM trusts")[0][0];
  return values;
}

void unlock_first_time(TestApp& app) {
  app.ok("get_lock_state");
  app.ok("set_passphrase", {{"passphrase", kMigrationPassphrase}});
  // The reply carries its own success flag, which is checked besides the call going through.
  ASSERT_EQ(app.ok("unlock_app", {{"passphrase", kMigrationPassphrase}})["success"], true);
}

TEST(PiiMigration, FirstUnlockEncryptsEveryPersonalValue) {
  TestApp app;
  write_plain_fixture(app);
  unlock_first_time(app);
  EXPECT_EQ(app.query_rows("SELECT value FROM settings WHERE key = 'pii_migration_done'")[0][0], "true");

  // The unlock encrypted under the key it loaded, so the key is taken from there and not from
  // kMigrationKeyHex.
  const std::string key(get_encryption_key()->hex().view());
  for (const PiiTable& table : PII_FIELDS)
    for (std::string_view column : table.columns) {
      const auto stored = app.query_rows("SELECT " + std::string(column) + " FROM " + std::string(table.table))[0][0];
      ASSERT_TRUE(stored);
      // looks_encrypted judges the form alone; the decryption after it proves that the right value
      // is inside.
      EXPECT_TRUE(looks_encrypted(*stored)) << table.table << "." << column;
      EXPECT_EQ(decrypt_with_key(key, *stored), plain_value(table.table, column));
    }
  // The tax identifier is encrypted in place; the object is rewritten compactly, keys in order.
  const auto settings = nlohmann::json::parse(*app.query_rows("SELECT trust_settings FROM trusts")[0][0]);
  EXPECT_EQ(decrypt_with_key(key, settings["tax_id"].get<std::string>()), "PLAIN<tax_id>");
  const std::string text = *app.query_rows("SELECT trust_settings FROM trusts")[0][0];
  // Parsing accepts any key order and spacing, so the raw text is compared; rfind from position 0
  // matches only at the very start.
  EXPECT_EQ(text.rfind("{\"auto_regenerate\":true,\"tax_id\":\"", 0), 0u) << text;
  EXPECT_NE(text.find("\",\"title_format\":\"A\"}"), std::string::npos) << text;
  // Other columns are untouched.
  EXPECT_EQ(app.query_rows("SELECT powers FROM trustees")[0][0], "all powers");

  // Nothing readable is left anywhere in the file.
  const std::string bytes = testing::read_file_bytes(app.db_path());
  // SQLite can keep overwritten content in unused parts of a page, where no query shows it, hence
  // the search through the raw bytes.
  EXPECT_EQ(bytes.find("PLAIN<"), std::string::npos);
}

TEST(PiiMigration, FailureHalfWayChangesNothing) {
  TestApp app;
  write_plain_fixture(app);
  const auto before = personal_column_values(app);
  // A storage fault on the grantors, after beneficiaries and trustees have been rewritten.
  app.exec("CREATE TRIGGER fault BEFORE UPDATE ON grantors BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END");
  app.ok("get_lock_state");
  app.ok("set_passphrase", {{"passphrase", kMigrationPassphrase}});
  // RAISE(ABORT) undoes just the failing UPDATE. The tables rewritten before it return to their
  // old values only if the migration rolls back as a whole, which the snapshot comparison shows.
  EXPECT_EQ(app.error("unlock_app", {{"passphrase", kMigrationPassphrase}}),
            fmt::format(kAttemptNotStoredText, "disk I/O error"));
  EXPECT_EQ(personal_column_values(app), before);
  // No row at all may remain, or the next unlock could take the migration as done.
  EXPECT_TRUE(app.query_rows("SELECT value FROM settings WHERE key = 'pii_migration_done'").empty());
  EXPECT_EQ(app.ok("check_lock_status"), true);

  app.exec("DROP TRIGGER fault");
  // The passphrase set before the failure still holds, so the retry needs no new one.
  ASSERT_EQ(app.ok("unlock_app", {{"passphrase", kMigrationPassphrase}})["success"], true);
  for (const auto& [column, value] : personal_column_values(app))
    if (column != "trusts.trust_settings") {
      // A NULL turns into an empty text here and fails the check with its column name. The
      // settings are left out because they stay a JSON object with one encrypted member.
      EXPECT_TRUE(looks_encrypted(value.value_or(""))) << column;
    }
}

// The first unlock finds no personal rows and still counts as the migration. The email is then
// stored by raw SQL, so it would change if the second unlock migrated again.
TEST(PiiMigration, SecondUnlockSkipsTheMigration) {
  TestApp app;
  unlock_first_time(app);
  app.exec(
      "INSERT INTO trusts (id, name, type, created_at, updated_at) VALUES ('t1', 'T', 'x', 'x', 'x');"
      "INSERT INTO grantors (id, trust_id, name, email) VALUES ('g1', 't1', 'G', 'later@example.org')");
  app.ok("lock_app");
  ASSERT_EQ(app.ok("unlock_app", {{"passphrase", kMigrationPassphrase}})["success"], true);
  EXPECT_EQ(app.query_rows("SELECT email FROM grantors")[0][0], "later@example.org");
}

TEST(PiiMigration, WhatItLeavesAlone) {
  TestApp app;
  const std::string already = *encrypt_with_key(kMigrationKeyHex, "x@example.org");
  // Text of this form is left as it is, just like a value that is already encrypted.
  const std::string lookalike = "QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVowMTIzNDU2Nzg5";  // base64 of 36 bytes
  app.exec(
      "INSERT INTO trusts (id, name, type, created_at, updated_at, trust_settings) VALUES "
      "('t1', 'T', 'x', 'x', 'x', 'not json'), ('t2', 'T', 'x', 'x', 'x', '{ \"tax_id\": 12 }'),"
      "('t3', 'T', 'x', 'x', 'x', '[\"tax_id\"]'), ('t4', 'T', 'x', 'x', 'x', '{\"tax_id\":\"\"}'),"
      "('t5', 'T', 'x', 'x', 'x', NULL);"
      "INSERT INTO beneficiaries (id, trust_id, name, email, phone, address, date_of_birth) VALUES "
      "('b1', 't1', 'B', '" +
      already + "', '" + lookalike +
      "', NULL, '');"
      "INSERT INTO trustees (id, trust_id, name, email, phone) VALUES ('e1', 't1', 'T', X'00ff', '555-0100'),"
      "('e2', 't1', 'T', 'e2@example.org', NULL);");
  // The odd spacing in t2 would vanish if its object were parsed and written back, so equal texts
  // show that the row was not rewritten.
  const auto settings_before = app.query_rows("SELECT id, trust_settings FROM trusts ORDER BY id");
  // The lock is held to the end of the test, so the reads below use this connection instead of the
  // app's own query helper.
  auto guard = app.db().lock();
  ASSERT_TRUE(run_pii_migration(guard->conn(), *DataKey::from_hex(kMigrationKeyHex)));
  EXPECT_EQ(testing::query_rows(guard->conn(), "SELECT id, trust_settings FROM trusts ORDER BY id"), settings_before);
  const auto b =
      testing::query_rows(guard->conn(), "SELECT email, phone, address, date_of_birth FROM beneficiaries")[0];
  // In turn: already encrypted, encrypted by its looks, NULL and empty; all four keep their stored
  // form.
  EXPECT_EQ(b, (testing::TextRow{already, lookalike, std::nullopt, ""}));
  // A row with an unreadable value is skipped as a whole; the others are migrated.
  EXPECT_EQ(testing::query_rows(guard->conn(), "SELECT phone FROM trustees WHERE id = 'e1'")[0][0], "555-0100");
  // The blob X'00ff' in the email of e1 is the unreadable value, and it does not keep e2 from
  // being migrated.
  EXPECT_EQ(decrypt_with_key(kMigrationKeyHex,
                             *testing::query_rows(guard->conn(), "SELECT email FROM trustees WHERE id = 'e2'")[0][0]),
            "e2@example.org");
  // A second run writes nothing new.
  const auto after_first = testing::query_rows(guard->conn(), "SELECT * FROM trustees ORDER BY id");
  // Encrypting the email of e2 a second time would change its stored text and show in the
  // comparison.
  ASSERT_TRUE(run_pii_migration(guard->conn(), *DataKey::from_hex(kMigrationKeyHex)));
  EXPECT_EQ(testing::query_rows(guard->conn(), "SELECT * FROM trustees ORDER BY id"), after_first);
}

}  // namespace
}  // namespace brindlemar
