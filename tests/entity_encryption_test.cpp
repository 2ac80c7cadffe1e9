// Personal fields at rest: with a data key loaded every personal column in the file holds an
// EncryptedField, the commands answer the plain values, and values written before any key
// stay as entered.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "encryption/encryption_state.h"
#include "encryption/field_encryption.h"
#include "encryption/pii_fields.h"
#include "support/sqlite_file.h"
#include "support/trust_fixture.h"

using nlohmann::json;

namespace brindlemar {
namespace {

class EntityEncryption : public testing::TrustFixture {
 public:
  void SetUp() override {
    reset_encryption_state();
    TrustFixture::SetUp();
  }
  void TearDown() override { reset_encryption_state(); }

  // A passphrase set and the app unlocked, as the page does it.
  void unlock() {
    app_.ok("set_passphrase", {{"passphrase", "Correct horse 42!"}});
    const json result = app_.ok("unlock_app", {{"passphrase", "Correct horse 42!"}});
    ASSERT_EQ(result["success"], true) << result.dump();
    ASSERT_TRUE(has_encryption_key());
  }

  // One entity of every kind with personal fields, every text member set to "<field> of <name>".
  std::map<std::string, std::string> create_all(const std::string& tag) {
    std::map<std::string, std::string> ids;
    for (const PiiTable& entry : PII_FIELDS) {
      if (entry.entity_type.empty()) continue;
      json data = {{"type", "bank"}, {"conditions", "plain " + tag}};
      for (std::string_view field : entry.columns) data[std::string(field)] = std::string(field) + " of " + tag;
      ids[std::string(entry.table)] = create(std::string(entry.entity_type), tag, data);
    }
    return ids;
  }

  // The stored personal values of one row, read from the file itself.
  std::map<std::string, std::string> stored(const PiiTable& entry, const std::string& id) {
    testing::RawFile file(app_.db_path());
    std::map<std::string, std::string> values;
    for (std::string_view column : entry.columns) {
      const std::string query = "SELECT " + std::string(column) + " FROM " + std::string(entry.table) + " WHERE " +
                                (entry.table == "grantor_versions" ? "grantor_id" : "id") + " = ?1";
      values[std::string(column)] = testing::query_value(file.conn(), query, {id}).value_or("<null>");
    }
    return values;
  }
};

TEST_F(EntityEncryption, PersonalColumnsAreEncryptedAtRestAndListedPlain) {
  // Before any passphrase, personal values are stored as entered.
  const auto before_key = create_all("early");
  for (const PiiTable& entry : PII_FIELDS) {
    const std::string source = entry.table == "grantor_versions" ? "grantors" : std::string(entry.table);
    for (const auto& [column, value] : stored(entry, before_key.at(source)))
      EXPECT_EQ(value, column + " of early") << entry.table << "." << column;
  }

  unlock();
  const auto with_key = create_all("late");
  for (const PiiTable& entry : PII_FIELDS) {
    const std::string source = entry.table == "grantor_versions" ? "grantors" : std::string(entry.table);
    for (const auto& [column, value] : stored(entry, with_key.at(source))) {
      EXPECT_TRUE(looks_encrypted(value)) << entry.table << "." << column << " = " << value;
      EXPECT_EQ(decrypt_if_encrypted(value), column + " of late") << entry.table << "." << column;
    }
  }
  {
    testing::RawFile file(app_.db_path());
    EXPECT_EQ(testing::query_value(file.conn(), "SELECT conditions FROM beneficiaries WHERE id = ?1",
                                   {with_key.at("beneficiaries")}),
              "plain late");
    EXPECT_EQ(testing::query_value(file.conn(), "SELECT type FROM assets WHERE id = ?1", {with_key.at("assets")}),
              "bank");
  }

  const json listed = app_.ok("get_entities", {{"trustId", trust_}});
  EXPECT_EQ(listed["beneficiaries"][1]["email"], "email of late");
  EXPECT_EQ(listed["trustees"][1]["compensation"], "compensation of late");
  EXPECT_EQ(listed["representatives"][1]["authority"], "authority of late");
  EXPECT_EQ(listed["assets"][1]["account_number"], "account_number of late");
  EXPECT_EQ(listed["beneficiaries"][0]["email"], "email of early");

  // Edits are encrypted the same way; the grantor's versions keep the stored (encrypted) form
  // and are listed decrypted.
  const std::string grantor = with_key.at("grantors");
  app_.ok("update_entity", {{"entityType", "grantor"},
                            {"id", grantor},
                            {"trustId", trust_},
                            {"data", {{"name", "G"}, {"email", "new@x"}, {"phone", ""}}}});
  testing::RawFile file(app_.db_path());
  const auto email = testing::query_value(file.conn(), "SELECT email FROM grantors WHERE id = ?1", {grantor});
  ASSERT_TRUE(email);
  EXPECT_TRUE(looks_encrypted(*email));
  const auto phone = testing::query_value(file.conn(), "SELECT phone FROM grantors WHERE id = ?1", {grantor});
  EXPECT_EQ(phone->size(), 40u);  // the empty text encrypted: nonce and tag only
  const json versions = app_.ok("get_grantor_versions", {{"grantorId", grantor}, {"entityType", "grantor"}});
  ASSERT_EQ(versions.size(), 2u);
  EXPECT_EQ(versions[0]["email"], "email of late");
  const json undecrypted = app_.ok("get_grantor_versions", {{"grantorId", grantor}, {"entityType", "document"}});
  EXPECT_TRUE(looks_encrypted(undecrypted[0]["email"].get<std::string>()));

  // A new process before its unlock lists nothing; the file holds both e-mails encrypted (the
  // first unlock encrypted the earlier one once, the personal-data migration).
  reset_encryption_state();
  EXPECT_EQ(app_.error("get_entities", {{"trustId", trust_}}), "The app is locked");
  for (const char* id : {"early", "late"}) {
    const auto stored = testing::query_value(file.conn(), "SELECT email FROM beneficiaries WHERE name = ?1", {id});
    ASSERT_TRUE(stored) << id;
    EXPECT_TRUE(looks_encrypted(*stored)) << id;
  }
}

TEST_F(EntityEncryption, TaxIdentifierIsEncryptedAtRest) {
  app_.ok("set_trust_tax_id", {{"trustId", trust_}, {"taxId", "plain-1"}});
  EXPECT_EQ(cell("SELECT trust_settings AS v FROM trusts WHERE id = ?1", trust_),
            R"(text:{"auto_regenerate":true,"tax_id":"plain-1"})");
  unlock();
  app_.ok("set_trust_tax_id", {{"trustId", trust_}, {"taxId", "12-3456789"}});
  const json settings = json::parse(app_.ok("get_trust", {{"id", trust_}})["trust_settings"].get<std::string>());
  const std::string stored = settings["tax_id"];
  EXPECT_TRUE(looks_encrypted(stored));
  EXPECT_NE(stored, "12-3456789");
  EXPECT_EQ(app_.ok("get_trust_tax_id", {{"trustId", trust_}}), "12-3456789");
  // The listing's trust carries the settings as stored, tax_id encrypted.
  EXPECT_EQ(app_.ok("get_entities", {{"trustId", trust_}})["trust"]["trust_settings"],
            app_.ok("get_trust", {{"id", trust_}})["trust_settings"]);

  // A new process before its unlock neither reads nor clears it.
  reset_encryption_state();
  EXPECT_EQ(app_.error("get_trust_tax_id", {{"trustId", trust_}}), "The app is locked");
  EXPECT_EQ(app_.error("clear_trust_tax_id", {{"trustId", trust_}}), "The app is locked");
  app_.ok("get_lock_state");
  ASSERT_EQ(app_.ok("unlock_app", {{"passphrase", "Correct horse 42!"}})["success"], true);
  EXPECT_EQ(app_.ok("get_trust_tax_id", {{"trustId", trust_}}), "12-3456789");
  app_.ok("clear_trust_tax_id", {{"trustId", trust_}});
  EXPECT_TRUE(app_.ok("get_trust_tax_id", {{"trustId", trust_}}).is_null());
}

}  // namespace
}  // namespace brindlemar
