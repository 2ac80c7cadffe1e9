#include "support/ordinary_user.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fmt/format.h>

namespace brindlemar::testing {

std::expected<OrdinaryUser, std::string> OrdinaryUser::become() {
  if (::geteuid() != 0) return OrdinaryUser(false);
  if (::setresuid(kNobody, kNobody, 0) != 0)
    return std::unexpected(fmt::format("cannot run as user {}: {}", kNobody, std::strerror(errno)));
  return OrdinaryUser(true);
}

OrdinaryUser::~OrdinaryUser() {
  // A test left as nobody would pass or fail every later check for the wrong reason.
  if (restore_ && ::setresuid(0, 0, 0) != 0) std::abort();
}

void hand_to_ordinary_user(const std::filesystem::path& folder) {
  if (::geteuid() != 0) return;
  namespace fs = std::filesystem;
  // The group stays: nobody's own group may not exist. A folder left root's would refuse the write
  // one step later for another reason, and the check under test would pass unseen.
  auto hand = [](const fs::path& path) {
    if (::lchown(path.c_str(), kNobody, static_cast<gid_t>(-1)) != 0)
      ADD_FAILURE() << "cannot hand " << path << " to user " << kNobody << ": " << std::strerror(errno);
  };
  hand(folder);
  for (const auto& entry : fs::recursive_directory_iterator(folder)) hand(entry.path());
}

}  // namespace brindlemar::testing
