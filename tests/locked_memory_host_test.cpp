// What a locked host process still holds in memory: after set-up, unlock, a passphrase change,
// recovery codes and the lock, no readable mapping of build/brindlemar-host holds a data key
// (its bytes or its hexadecimal text), a passphrase or a recovery code. The test derives the
// keys itself from the stored key salts and reads the host's memory through /proc.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "encryption/passphrase.h"
#include "support/host_process.h"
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

}  // namespace
}  // namespace brindlemar
