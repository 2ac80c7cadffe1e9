// What a locked host process still holds in memory: after set-up, unlock, a passphrase change,
// recovery codes and the lock, no readable mapping of build/brindlemar-host holds a data key
// (its bytes or its hexadecimal text), a passphrase or a recovery code. The test derives the
// keys itself from the stored key salts and reads the host's memory through /proc.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "encryption/passphrase.h"
#include "support/host_process.h"
#include "support/sqlite_file.h"
#include "support/test_db.h"

namespace brindlemar {
namespace {

using nlohmann::json;

// One short enough to live inside a std::string, one long enough to need the heap.
constexpr const char* kFirst = "Lark#7 quill";
constexpr const char* kSecond = "Harbour-lantern 42 %vexing";

struct Needle {
  std::string what;
  std::string bytes;
};

struct Finding {
  std::string what;
  std::string mapping;
};

// Every readable private or anonymous mapping of the process; the sanitizer's shadow and
// reserved ranges (terabytes, never written by the program itself) are left out by size.
std::vector<Finding> scan_memory(pid_t pid, const std::vector<Needle>& needles) {
  std::vector<Finding> found;
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  const int mem = ::open(("/proc/" + std::to_string(pid) + "/mem").c_str(), O_RDONLY);
  EXPECT_GE(mem, 0) << "cannot open the host's memory";
  if (mem < 0) return found;
  std::size_t longest = 0;
  for (const Needle& n : needles) longest = std::max(longest, n.bytes.size());
  std::string line;
  std::size_t scanned = 0;
  while (std::getline(maps, line)) {
    std::istringstream fields(line);
    std::string range, perms;
    fields >> range >> perms;
    if (perms.size() < 2 || perms[0] != 'r') continue;
    if (line.find("[vvar]") != std::string::npos || line.find("[vsyscall]") != std::string::npos) continue;
    const auto dash = range.find('-');
    const std::uint64_t start = std::stoull(range.substr(0, dash), nullptr, 16);
    const std::uint64_t end = std::stoull(range.substr(dash + 1), nullptr, 16);
    if (end - start > (std::uint64_t{1} << 32)) continue;
    constexpr std::size_t kChunk = 1 << 20;
    std::string chunk;
    std::string carry;
    for (std::uint64_t at = start; at < end; at += kChunk) {
      const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, end - at));
      chunk.assign(carry);
      const std::size_t before = chunk.size();
      chunk.resize(before + want);
      const ssize_t got = ::pread(mem, chunk.data() + before, want, static_cast<off_t>(at));
      if (got <= 0) break;
      chunk.resize(before + static_cast<std::size_t>(got));
      scanned += static_cast<std::size_t>(got);
      for (const Needle& n : needles)
        if (chunk.find(n.bytes) != std::string::npos) found.push_back({n.what, line});
      carry = chunk.substr(chunk.size() - std::min(chunk.size(), longest - 1));
    }
  }
  ::close(mem);
  EXPECT_GT(scanned, std::size_t{1} << 20) << "the scan read almost nothing of the host's memory";
  return found;
}

class LockedHostMemory : public ::testing::Test {
 protected:
  LockedHostMemory() {
    ::setenv("XDG_CONFIG_HOME", (dir_.path() / "config").c_str(), 1);
    host_ = std::make_unique<testing::HostProcess>(dir_.path() / "data");
  }

  json ok(std::string_view cmd, const json& args = json::object()) {
    const json reply = host_->request(cmd, args);
    EXPECT_EQ(reply["ok"], true) << cmd << ": " << reply.dump();
    return reply["value"];
  }

  // The key the passphrase gives under the key form stored now, as the host derives it.
  DataKey stored_form_key(const char* passphrase) {
    testing::RawFile file(dir_.path() / "data" / "brindlemar.db");
    const auto salt =
        testing::query_value(file.conn(), "SELECT value FROM settings WHERE key = 'field_key_salt'").value_or("");
    auto key = derive_field_key(passphrase, FieldKeyForm{kFieldKeyVersion, salt});
    EXPECT_TRUE(key) << "no usable key form is stored";
    return key.value_or(DataKey());
  }

  static void add_key(std::vector<Needle>& needles, const std::string& name, const DataKey& key) {
    const auto& bytes = key.bytes();
    needles.push_back({name + " (bytes)", std::string(bytes.begin(), bytes.end())});
    needles.push_back({name + " (hex)", std::string(key.hex().view())});
  }

  testing::TempDir dir_;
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

  std::vector<Needle> needles{{"the first passphrase", kFirst}, {"the second passphrase", kSecond}};
  add_key(needles, "the first key", first_key);
  add_key(needles, "the second key", second_key);
  for (const auto& code : codes) {
    const std::string text = code.get<std::string>();
    needles.push_back({"recovery code " + text, text});
  }
  for (const Finding& f : scan_memory(host_->pid(), needles))
    ADD_FAILURE() << f.what << " is still in the locked host's memory, in " << f.mapping;
}

}  // namespace
}  // namespace brindlemar
