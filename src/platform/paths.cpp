#include "platform/paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace brindlemar {

namespace {

std::filesystem::path home_dir() {
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') return home;
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && found->pw_dir[0] == '/')
    return found->pw_dir;
  return {};
}

}  // namespace

std::expected<std::filesystem::path, std::string> app_data_dir(std::string_view identifier) {
  if (const char* data_home = std::getenv("XDG_DATA_HOME"); data_home != nullptr && data_home[0] == '/')
    return std::filesystem::path(data_home) / identifier;
  const auto home = home_dir();
  if (home.empty()) return std::unexpected(std::string("unknown path"));
  return home / ".local" / "share" / identifier;
}

}  // namespace brindlemar
