// Which count each host derives at: the exploration's host at the reduced one, through the whole
// of its life, and the product's host at the real one. A stored passphrase hash tells: it verifies
// only at the count it was made with.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "encryption/passphrase.h"
#include "explore/explore_host.h"
#include "explore/key_derivation_cost.h"
#include "support/host_process.h"
#include "support/sqlite_file.h"
#include "support/test_db.h"

namespace brindlemar::explore {
namespace {

constexpr const char* kPassphrase = "counted pass 1!";

// The parts of the hash a host stores when it sets the passphrase on a new folder.
PassphraseHashParts stored_hash(const testing::TempDir& dir) {
  ::setenv("XDG_CONFIG_HOME", (dir.path() / "config").c_str(), 1);
  {
    testing::HostProcess host(dir.path() / "data");
    host.value("get_lock_state");
    host.value("set_passphrase", {{"passphrase", kPassphrase}});
  }
  testing::RawFile file(dir.path() / "data" / "brindlemar.db");
  const std::optional<std::string> stored =
      testing::query_value(file.conn(), "SELECT value FROM settings WHERE key = 'passphrase_hash'");
  const auto parts = split_passphrase_hash(stored.value_or(""));
  EXPECT_TRUE(parts.has_value()) << "no passphrase hash stored";
  return parts.value_or(PassphraseHashParts{});
}

TEST(ExploreHost, DerivesAtTheReducedCount) {
  const testing::TempDir dir;
  PassphraseHashParts parts;
  {
    const ExploreHosts hosts;
    EXPECT_NE(testing::host_program(), BRINDLEMAR_HOST_PATH);
    parts = stored_hash(dir);
    EXPECT_TRUE(verify_passphrase_hash(kPassphrase, parts.salt, parts.hash));
  }
  EXPECT_EQ(testing::host_program(), BRINDLEMAR_HOST_PATH) << "the exploration's host outlived its scope";
}

TEST(ExploreHost, TheProductHostDerivesAtTheRealCount) {
  const testing::TempDir dir;
  const PassphraseHashParts parts = stored_hash(dir);
  EXPECT_TRUE(verify_passphrase_hash(kPassphrase, parts.salt, parts.hash));
  const CheapKeyDerivation cheap;
  EXPECT_FALSE(verify_passphrase_hash(kPassphrase, parts.salt, parts.hash));
}

}  // namespace
}  // namespace brindlemar::explore
