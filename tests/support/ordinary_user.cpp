#include "support/ordinary_user.h"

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
  // The group stays: nobody's own group may not exist.
  (void)::lchown(folder.c_str(), kNobody, static_cast<gid_t>(-1));
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    (void)::lchown(entry.path().c_str(), kNobody, static_cast<gid_t>(-1));
}

}  // namespace brindlemar::testing
