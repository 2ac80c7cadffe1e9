// What a locked host process still holds in memory: after set-up, unlock, a passphrase change,
// recovery codes and the lock, no readable mapping of the host holds a data key (its bytes or its
// hexadecimal text), a passphrase or a recovery code; after reads of a trust with hundreds of
// parties, of thousands of trusts and of every document, with the reveal switch on and off, and
// the lock, none of the values read. The test derives the keys itself from the stored key salts
// and reads the host's memory through /proc. The host is one whose allocator clears what it
// frees, as the product's does: under the sanitizers, the release tree's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "encryption/passphrase.h"
#include "support/host_process.h"
#include "support/large_backup.h"
#include "support/process_memory.h"
#include "support/sqlite_file.h"
#include "support/test_db.h"

namespace brindlemar {
namespace {

using nlohmann::json;

// One short enough to live inside a std::string, one long enough to need the heap.
constexpr const char* kFirst = "Lark#7 quill";
constexpr const char* kSecond = "Harbour-lantern 42 %vexing";

class LockedHostMemory : public ::testing::Test {
 protected:
  LockedHostMemory() : host_(std::make_unique<testing::HostProcess>(dir_.data())) {}

  // The lock, then every stretch of every value looked for.
  void expect_lock_leaves_none(const std::vector<std::string>& values) {
    EXPECT_EQ(ok("lock_app"), nullptr);
    EXPECT_EQ(ok("check_lock_status"), true);
    std::vector<testing::MemoryNeedle> needles;
    for (const std::string& value : values) needles.push_back({"the value " + value, value});
    needles.push_back({"the passphrase", kFirst});
    std::size_t left = 0;
    for (const testing::MemoryFinding& f : testing::scan_process_memory(host_->pid(), needles)) {
      if (++left <= 10) ADD_FAILURE() << f.what << " is still in the locked host's memory, in " << f.mapping;
    }
    EXPECT_EQ(left, 0u) << "of " << values.size() << " values read";
  }

  // A backup of `trusts` trusts of `parties` beneficiaries each, imported into the unlocked host.
  testing::LargeBackup import_large(int trusts, int parties) {
    const auto file = dir_.path() / "large.json";
    testing::LargeBackup backup = testing::write_large_backup(file, trusts, parties, 49);
    const json reply = ok("import_full_backup", {{"backupPath", file.string()}});
    const json imported = json::parse(reply.get<std::string>());
    EXPECT_EQ(imported.value("imported", 0), trusts) << imported;
    std::filesystem::remove(file);
    return backup;
  }

  json ok(std::string_view cmd, const json& args = json::object()) { return host_->value(cmd, args); }

  // The key the passphrase gives under the key form stored now, as the host derives it.
  DataKey stored_form_key(const char* passphrase) {
    testing::RawFile file(dir_.db_file());
    const auto salt =
        testing::query_value(file.conn(), "SELECT value FROM settings WHERE key = 'field_key_salt'").value_or("");
    auto key = derive_field_key(passphrase, FieldKeyForm{kFieldKeyVersion, salt});
    EXPECT_TRUE(key) << "no usable key form is stored";
    return key.value_or(DataKey());
  }

  static void add_key(std::vector<testing::MemoryNeedle>& needles, const std::string& name, const DataKey& key) {
    const auto& bytes = key.bytes();
    needles.push_back({name + " (bytes)", std::string(bytes.begin(), bytes.end())});
    needles.push_back({name + " (hex)", std::string(key.hex().view())});
  }

  testing::ScopedHostProgram clearing_host_{BRINDLEMAR_CLEARED_HOST_PATH};
  testing::HostFolder dir_;
  std::unique_ptr<testing::HostProcess> host_;
};

TEST_F(LockedHostMemory, NoKeyPassphraseOrRecoveryCodeOutlivesTheLock) {
  ok("init_lock_state");
  EXPECT_EQ(ok("set_passphrase", {{"passphrase", kFirst}}), "Passphrase set successfully");
  const json codes = ok("get_recovery_codes");
  ASSERT_TRUE(codes.is_array() && codes.size() == 8) << codes;
  EXPECT_EQ(ok("unlock_app", {{"passphrase", kFirst}})["success"], true);
  const DataKey first_key = stored_form_key(kFirst);
  // A personal value, so the change has something to re-encrypt under the new key.
  const json trust = ok("create_trust", {{"name", "Memory Trust"}, {"trustType", "living"}});
  ok("create_entity",
     {{"entityType", "grantor"}, {"trustId", trust["id"]}, {"name", "G"}, {"data", {{"email", "g@example.org"}}}});
  EXPECT_EQ(ok("change_passphrase", {{"currentPassphrase", kFirst}, {"newPassphrase", kSecond}}),
            "Passphrase changed successfully");
  const DataKey second_key = stored_form_key(kSecond);
  EXPECT_FALSE(first_key.same_as(second_key));
  EXPECT_EQ(ok("unlock_app", {{"passphrase", kSecond}})["success"], true);
  for (int i = 0; i < 5; ++i) ok("get_trusts");
  EXPECT_EQ(ok("lock_app"), nullptr);
  EXPECT_EQ(ok("check_lock_status"), true);

  std::vector<testing::MemoryNeedle> needles{{"the first passphrase", kFirst}, {"the second passphrase", kSecond}};
  add_key(needles, "the first key", first_key);
  add_key(needles, "the second key", second_key);
  for (const auto& code : codes) {
    const std::string text = code.get<std::string>();
    needles.push_back({"recovery code " + text, text});
  }
  for (const testing::MemoryFinding& f : testing::scan_process_memory(host_->pid(), needles))
    ADD_FAILURE() << f.what << " is still in the locked host's memory, in " << f.mapping;
}

// One read of a trust with 600 beneficiaries: the reply's text grows by doubling, and every
// buffer it leaves behind once held the values.
TEST_F(LockedHostMemory, NoValueOfATrustWith600PartiesOutlivesTheLock) {
  ASSERT_EQ(testing::first_unlock(*host_, kFirst)["success"], true);
  const testing::LargeBackup backup = import_large(1, 600);
  const json trusts = ok("get_trusts");
  ASSERT_EQ(trusts.size(), 1u);
  const json entities = ok("get_entities", {{"trustId", trusts[0]["id"]}});
  ASSERT_EQ(entities["beneficiaries"].size(), 600u);
  EXPECT_EQ(entities["beneficiaries"][0]["email"].is_string(), true);
  expect_lock_leaves_none(backup.values);
}

TEST_F(LockedHostMemory, NoValueOfAListOf5000TrustsOutlivesTheLock) {
  ASSERT_EQ(testing::first_unlock(*host_, kFirst)["success"], true);
  const testing::LargeBackup backup = import_large(5000, 1);
  const json trusts = ok("get_trusts");
  ASSERT_EQ(trusts.size(), 5000u);
  for (std::size_t i = 0; i < trusts.size(); i += 250) (void)ok("get_trust_tax_id", {{"trustId", trusts[i]["id"]}});
  expect_lock_leaves_none(backup.values);
}

// Every document, with the reveal switch on and then off, of a trust whose terms print its
// beneficiaries' details, and its certificate with the tax identifier.
TEST_F(LockedHostMemory, NoValueADocumentPrintedOutlivesTheLock) {
  ASSERT_EQ(testing::first_unlock(*host_, kFirst)["success"], true);
  const testing::LargeBackup backup = import_large(2, 6);
  const json clauses =
      json::array({{{"clause_id", "custom_parties"},
                    {"category", "core"},
                    {"is_included", true},
                    {"custom_text", "To {{BENEFICIARY_NAMES}} of {{BENEFICIARY_ADDRESS}}, {{BENEFICIARY_EMAIL}}."},
                    {"order", 1}}});
  for (const json& trust : ok("get_trusts")) {
    const std::string id = trust["id"];
    ok("save_trust_clause_configs", {{"trustId", id}, {"clauses", clauses.dump()}});
    for (const bool reveal : {true, false}) {
      ok("set_export_reveal", {{"reveal", reveal}});
      const auto path = [&](const char* name) { return (dir_.path() / (id + name)).string(); };
      const json args = {{"trustId", id}, {"includeAssets", true}, {"includeDocuments", true}};
      json pdf = args, docx = args;
      ok("export_terms_pdf", (pdf["outputPath"] = path(".pdf"), pdf));
      ok("export_terms_docx", (docx["outputPath"] = path(".docx"), docx));
      ok("export_terms_json_to_file", {{"trustId", id}, {"outputPath", path(".json")}});
      (void)ok("export_terms_json", {{"trustId", id}});
      ok("export_certificate_pdf", {{"trustId", id}, {"outputPath", path("-certificate.pdf")}});
      (void)ok("generate_certificate", {{"trustId", id}});
      (void)ok("get_trust_tax_id", {{"trustId", id}});
      (void)ok("get_entities", {{"trustId", id}});
    }
  }
  expect_lock_leaves_none(backup.values);
}

}  // namespace
}  // namespace brindlemar
