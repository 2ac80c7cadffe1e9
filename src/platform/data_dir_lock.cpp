/*
 * Claims a folder with a non-blocking flock on its lock file and remembers the folder's path until
 * the process ends. The set is looked up first, under a mutex held through the whole claim: a
 * second open of the file would be a separate flock owner, and the process would be refused by its
 * own lock.
 */
#include "platform/data_dir_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <set>
#include <system_error>

#include "platform/file_changes.h"
#include "platform/files.h"

namespace brindlemar {

std::expected<void, DataDirLockFailure> hold_data_dir_lock(const std::filesystem::path& dir) {
  static std::mutex mutex;
  static std::set<std::filesystem::path> held;  // never released: the locks live with the process
  std::error_code ec;
  std::filesystem::path key = std::filesystem::weakly_canonical(dir, ec);
  if (ec) key = std::filesystem::absolute(dir, ec);
  std::lock_guard lock(mutex);
  if (held.count(key) != 0) return {};

  const std::filesystem::path file = dir / kDataDirLockFileName;
  const int fd = open_at(AT_FDCWD, file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return std::unexpected(DataDirLockFailure{false, os_error_text(errno)});
  int rc;
  do rc = ::flock(fd, LOCK_EX | LOCK_NB);
  while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    // Kept before `close`, which may change errno.
    const int error = errno;
    ::close(fd);
    if (error == EWOULDBLOCK) return std::unexpected(DataDirLockFailure{true, {}});
    return std::unexpected(DataDirLockFailure{false, os_error_text(error)});
  }
  held.insert(std::move(key));  // the descriptor stays open until the process ends
  return {};
}

}  // namespace brindlemar
