// The host a test starts: the variables it is given reach it, in place of the test's own of the
// same name, on either way of starting it, and leave the test's environment as it was; a host
// folder keeps the per-user key store a first unlock makes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/user_key_store.h"
#include "support/host_process.h"
#include "support/test_db.h"

namespace brindlemar {
namespace {

namespace fs = std::filesystem;

fs::path user_key(const fs::path& config) { return config / kUserKeyStoreAppDir / kUserKeyFileName; }

TEST(HostFolder, AFirstUnlockKeepsTheUserKeyInTheFolder) {
  testing::HostFolder dir;
  {
    testing::HostProcess host(dir.data());
    EXPECT_EQ(testing::first_unlock(host, "correct horse 1!"), testing::unlock_reply(true, 0));
  }
  EXPECT_TRUE(fs::is_regular_file(user_key(dir.path() / "config")));
}

TEST(HostProcess, AVariableGivenReplacesTheTestsOwnForThatHostOnly) {
  struct Case {
    const char* name;
    testing::HostLimits limits;  // besides the variable
  };
  // Without limits the host is spawned; with one it is forked and the child sets it first.
  const Case cases[] = {{"spawned", {}}, {"forked", {.file_size_bytes = rlim_t{1} << 30, .user = {}}}};
  for (const Case& c : cases) {
    testing::HostFolder dir;
    const fs::path own = dir.path() / "config", given = dir.path() / "given";
    testing::HostLimits limits = c.limits;
    limits.variables = {{"XDG_CONFIG_HOME", given.string()}};
    {
      testing::HostProcess host(dir.data(), limits);
      EXPECT_EQ(testing::first_unlock(host, "correct horse 1!"), testing::unlock_reply(true, 0)) << c.name;
    }
    EXPECT_TRUE(fs::is_regular_file(user_key(given))) << c.name;
    EXPECT_FALSE(fs::exists(own)) << c.name;
    const char* still = std::getenv("XDG_CONFIG_HOME");
    EXPECT_EQ(still == nullptr ? "" : std::string(still), own.string()) << c.name;
  }
}

}  // namespace
}  // namespace brindlemar
