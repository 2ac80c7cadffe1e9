/*
 * Makes file system changes through thin wrappers that can number them, make chosen ones fail, end
 * the process after one, and trace what is not flushed yet. The settings are read from the
 * environment, then installed once; without that the wrappers just make their system calls. A
 * counted change runs `file_change_starts`, the call, then `file_change_made`, and on success the
 * wrapper notes which folder or file now needs a flush. `file_changes_before_reply` writes those
 * notes to the trace and can also be what starts the counting.
 */
#include "platform/file_changes.h"

#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <utility>

#include <fmt/format.h>

namespace brindlemar {

namespace {

using FolderId = std::pair<dev_t, ino_t>;
using FileId = std::pair<dev_t, ino_t>;

// Never freed once installed, so a pointer read from `installed` stays valid on any thread.
struct Seam {
  FileChangeSeam asked;
  int trace = -1;
  std::atomic<std::uint64_t> changes{0};
  std::atomic<std::uint64_t> replies{0};
  std::atomic<bool> counting{false};
  std::mutex mutex;  // guards what follows
  std::set<FolderId> unflushed;
  std::set<FileId> unflushed_files;  // written or truncated, not flushed since
};

std::atomic<Seam*> installed{nullptr};

// The number of the change this thread started last: the one `file_change_made` concludes.
thread_local std::uint64_t started_change = 0;

// Answers null both when no seam is installed and while counting has not started, so callers need
// one test. The acquire load pairs with the store that starts counting, which makes the settings
// written before it visible.
Seam* counting_seam() {
  Seam* seam = installed.load(std::memory_order_relaxed);
  return seam != nullptr && seam->counting.load(std::memory_order_acquire) ? seam : nullptr;
}

// The trace is written straight to its file, never through the seam, and survives an _Exit.
void trace_line(Seam& seam, const std::string& line) {
  if (seam.trace < 0) return;
  std::size_t done = 0;
  while (done < line.size()) {
    const ssize_t n = ::write(seam.trace, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // The rest of the line is dropped: a trace that cannot be written does not fail the change it
    // describes.
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

// The folder that holds the entry `name` of `folder`, or nothing when it cannot be found.
std::optional<FolderId> holding_folder(int folder, const char* name) {
  const std::string_view text(name);
  const std::size_t slash = text.rfind('/');
  struct stat st {};
  int rc;
  // A name without a slash sits in `folder` itself, and `fstat` does not take AT_FDCWD, hence the
  // "." lookup. Otherwise the part before the last slash is looked up: `a/b` gives `a`, and `/b`
  // gives the root.
  if (slash == std::string_view::npos) rc = folder == AT_FDCWD ? ::stat(".", &st) : ::fstat(folder, &st);
  else if (slash == 0) rc = ::stat("/", &st);
  else rc = ::fstatat(folder, std::string(text.substr(0, slash)).c_str(), &st, 0);
  if (rc != 0) return std::nullopt;
  return FolderId{st.st_dev, st.st_ino};
}

void mark(Seam& seam, std::optional<FolderId> folder, bool flushed) {
  if (!folder) return;
  std::lock_guard held(seam.mutex);
  if (flushed) seam.unflushed.erase(*folder);
  else seam.unflushed.insert(*folder);
}

void entry_changed(int folder, const char* name) {
  if (Seam* seam = counting_seam()) mark(*seam, holding_folder(folder, name), false);
}

// Files are known by device and inode, so a note made through a descriptor still matches after a
// rename. Anything but a regular file gives nothing and is not tracked.
std::optional<FileId> file_of(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return FileId{st.st_dev, st.st_ino};
}

// The file `fd` was written (its data is not on disk yet) or flushed.
void mark_file(int fd, bool flushed) {
  Seam* seam = counting_seam();
  if (seam == nullptr) return;
  const auto file = file_of(fd);
  if (!file) return;
  std::lock_guard held(seam->mutex);
  if (flushed) seam->unflushed_files.erase(*file);
  else seam->unflushed_files.insert(*file);
}

// Before `name` of `folder` moves to (or is linked at) a new name: a file whose data is not on
// disk yet is traced.
void check_moved_file(int folder, const char* name) {
  Seam* seam = counting_seam();
  if (seam == nullptr) return;
  struct stat st {};
  // A symbolic link is not followed, since the link itself is what moves.
  if (::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) return;
  bool unflushed;
  {
    std::lock_guard held(seam->mutex);
    unflushed = seam->unflushed_files.count(FileId{st.st_dev, st.st_ino}) != 0;
  }
  if (unflushed) trace_line(*seam, fmt::format("renamed-unflushed {}:{}\n", st.st_dev, st.st_ino));
}

// Runs `call`, one change of kind `change`, through the seam; errno is kept as the call left it.
template <typename Call>
auto through_seam(FileChange change, Call&& call) -> decltype(call()) {
  // A change chosen to fail never reaches `call`: the caller gets -1 and errno, as if the system
  // had refused it.
  if (const int error = file_change_starts(change); error != 0) {
    errno = error;
    return -1;
  }
  auto rc = call();
  const int saved = errno;
  // This may end the process, so a change that stops it is made on the file system but not noted
  // by the wrapper.
  file_change_made();
  errno = saved;
  return rc;
}

// The whole text must be digits that fit 64 bits: an empty text, `-1`, `+1` and `12x` are all
// refused. Zero passes, so callers that need at least 1 test for it.
bool parse_count(std::string_view text, std::uint64_t& out) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

// These names go into the trace, as in `reached rename 7`, so changing one changes what a reader
// of the trace sees.
std::string_view file_change_name(FileChange change) {
  switch (change) {
    case FileChange::Create: return "create";
    case FileChange::Write: return "write";
    case FileChange::Truncate: return "truncate";
    case FileChange::FlushFile: return "flush-file";
    case FileChange::FlushFolder: return "flush-folder";
    case FileChange::Rename: return "rename";
    case FileChange::Exchange: return "exchange";
    case FileChange::Link: return "link";
    case FileChange::Unlink: return "unlink";
    case FileChange::MakeFolder: return "make-folder";
    case FileChange::RemoveFolder: return "remove-folder";
  }
  return "change";
}

std::expected<std::optional<FileChangeSeam>, std::string> file_change_seam_from_environment() {
  const char* fault = std::getenv(kFileChangeFaultVariable);
  const char* older = std::getenv(kStopAfterWritesVariable);
  const char* from_reply = std::getenv(kFileChangeFromReplyVariable);
  const char* trace = std::getenv(kFileChangeTraceVariable);
  // With none of the variables set there is nothing to install, which is told apart from a
  // malformed value.
  if (fault == nullptr && older == nullptr && from_reply == nullptr && trace == nullptr) return std::nullopt;
  FileChangeSeam seam;
  if (fault != nullptr) {
    const auto refused = [] {
      return std::unexpected(
          fmt::format("{} must be kill:N or fail:N with N at least 1, noexchange, or both "
                      "separated by commas (fail:N more than once)",
                      kFileChangeFaultVariable));
    };
    bool counted = false;
    std::string_view rest(fault);
    for (;;) {
      const std::size_t comma = rest.find(',');
      const std::string_view part = rest.substr(0, comma);
      // A second `noexchange` falls through to the branch below and is refused there for its
      // missing colon.
      if (part == "noexchange" && !seam.no_exchange) {
        seam.no_exchange = true;
      } else {
        const std::size_t colon = part.find(':');
        const std::string_view kind = part.substr(0, colon);
        std::uint64_t at = 0;
        if (colon == std::string_view::npos || (kind != "kill" && kind != "fail") ||
            !parse_count(part.substr(colon + 1), at) || at == 0)
          return refused();
        const auto fault_kind = kind == "kill" ? FileChangeFault::Kill : FileChangeFault::Fail;
        // The first numbered part sets the fault and its number; later ones may only add further
        // failures. `fail:3,fail:7` gives `at` 3 and `also_failing` {7}, while `kill:2,fail:3` and
        // `fail:3,fail:3` are refused.
        if (!counted) {
          seam.fault = fault_kind;
          seam.at = at;
        } else if (seam.fault == FileChangeFault::Fail && fault_kind == FileChangeFault::Fail && at != seam.at) {
          seam.also_failing.push_back(at);
        } else {
          return refused();
        }
        counted = true;
      }
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  } else if (older != nullptr) {
    // Read only when the fault variable is not set, which takes precedence.
    if (!parse_count(older, seam.at) || seam.at == 0)
      return std::unexpected(fmt::format("{} must be a whole number of at least 1", kStopAfterWritesVariable));
  }
  if (from_reply != nullptr && !parse_count(from_reply, seam.from_reply))
    return std::unexpected(fmt::format("{} must be a whole number", kFileChangeFromReplyVariable));
  if (trace != nullptr) seam.trace = trace;
  return seam;
}

std::expected<void, std::string> install_file_change_seam(const FileChangeSeam& asked) {
  if (installed.load() != nullptr) return std::unexpected(std::string("the file change seam is already installed"));
  auto* seam = new Seam;  // lives with the process
  seam->asked = asked;
  if (!asked.trace.empty()) {
    seam->trace = ::open(asked.trace.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (seam->trace < 0) {
      const std::string text = fmt::format("cannot open {}: {}", asked.trace.string(), std::strerror(errno));
      // Not published yet, so no other thread can hold it.
      delete seam;
      return std::unexpected(text);
    }
  }
  // Settled before the pointer is published, so a thread that finds the seam finds it complete.
  // With `from_reply` 0 counting starts here, otherwise at a later reply.
  seam->counting.store(asked.from_reply == 0);
  installed.store(seam);
  return {};
}

void file_changes_before_reply() {
  Seam* seam = installed.load(std::memory_order_relaxed);
  if (seam == nullptr) return;
  if (seam->counting.load()) {
    std::string line = fmt::format("reply {}", seam->changes.load());
    {
      std::lock_guard held(seam->mutex);
      for (const auto& [dev, ino] : seam->unflushed) line += fmt::format(" unflushed {}:{}", dev, ino);
      // Cleared so that each reply names only the folders changed since the reply before it.
      seam->unflushed.clear();
      // A file stays unflushed until it is flushed: only the test knows which still has a name.
      for (const auto& [dev, ino] : seam->unflushed_files) line += fmt::format(" unflushed-file {}:{}", dev, ino);
    }
    trace_line(*seam, line + "\n");
  }
  // Comes after the trace line, so the reply that starts the counting is not traced itself. With
  // `from_reply` 2, the second call switches counting on and the next change is number 1.
  if (seam->replies.fetch_add(1) + 1 == seam->asked.from_reply) seam->counting.store(true);
}

// Gives the change its number and answers the errno it must fail with, or 0 to go ahead. Each
// start needs its `file_change_made` on the same thread, because the number is kept per thread.
int file_change_starts(FileChange change) {
  // Reset first, so a change that is not counted cannot be concluded under an earlier one's
  // number.
  started_change = 0;
  Seam* seam = counting_seam();
  if (seam == nullptr) return 0;
  const std::uint64_t n = seam->changes.fetch_add(1) + 1;
  started_change = n;
  const auto& also = seam->asked.also_failing;
  if (n != seam->asked.at && std::find(also.begin(), also.end(), n) == also.end()) return 0;
  trace_line(*seam, fmt::format("reached {} {}\n", file_change_name(change), n));
  // The change still goes ahead; `file_change_made` ends the process once it is done.
  if (seam->asked.fault == FileChangeFault::Kill) return 0;
  // A write fails as on a full disk, any other change as on a device error.
  return change == FileChange::Write ? ENOSPC : EIO;
}

void file_change_made() {
  if (started_change == 0) return;
  // Not null here: a number is given only by an installed seam, and a seam is never removed.
  Seam* seam = installed.load(std::memory_order_relaxed);
  if (seam->asked.fault == FileChangeFault::Kill && started_change == seam->asked.at)
    std::_Exit(kFileChangeStopExitCode);
}

void note_entry_changed(const char* path) { entry_changed(AT_FDCWD, path); }

// Marks the folder that holds `path`, not `path` itself, which mirrors `note_entry_changed`.
void note_folder_flushed(const char* path) {
  if (Seam* seam = counting_seam()) mark(*seam, holding_folder(AT_FDCWD, path), true);
}

int open_at(int folder, const char* name, int flags, mode_t mode) {
  // Without O_CREAT no entry can appear, so the open is not counted.
  if ((flags & O_CREAT) == 0) return ::openat(folder, name, flags, mode);
  struct stat st {};
  // An existing file is only opened; O_EXCL fails on it without a change.
  if (::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) == 0) return ::openat(folder, name, flags, mode);
  const int fd = through_seam(FileChange::Create, [&] { return ::openat(folder, name, flags, mode); });
  if (fd >= 0) {
    entry_changed(folder, name);
    // A new file holds nothing to flush (its number may be an old file's).
    mark_file(fd, true);
  }
  return fd;
}

// Each call is one change, so a text that takes three calls counts three. As with `write`, fewer
// bytes than asked may be written.
ssize_t write_some(int fd, const void* bytes, std::size_t size) {
  const ssize_t n = through_seam(FileChange::Write, [&] { return ::write(fd, bytes, size); });
  if (n > 0) mark_file(fd, false);
  return n;
}

int truncate_file(int fd, off_t size) {
  const int rc = through_seam(FileChange::Truncate, [&] { return ::ftruncate(fd, size); });
  if (rc == 0) mark_file(fd, false);
  return rc;
}

int flush_file_data(int fd) {
  const int rc = through_seam(FileChange::FlushFile, [&] { return ::fdatasync(fd); });
  if (rc == 0) mark_file(fd, true);
  return rc;
}

int flush_fd(int fd) {
  struct stat st {};
  // If `fstat` fails the flush counts as a file's, and `fsync` then reports on the descriptor
  // itself.
  const bool folder = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
  const int rc = through_seam(folder ? FileChange::FlushFolder : FileChange::FlushFile, [&] { return ::fsync(fd); });
  if (rc == 0 && folder)
    if (Seam* seam = counting_seam()) mark(*seam, FolderId{st.st_dev, st.st_ino}, true);
  if (rc == 0 && !folder) mark_file(fd, true);
  return rc;
}

int rename_at(int from_folder, const char* from, int to_folder, const char* to) {
  // Must come before the rename, while `from` still names the file.
  check_moved_file(from_folder, from);
  const int rc = through_seam(FileChange::Rename, [&] { return ::renameat(from_folder, from, to_folder, to); });
  if (rc == 0) {
    // Both folders need a flush: one lost an entry and the other gained one.
    entry_changed(from_folder, from);
    entry_changed(to_folder, to);
  }
  return rc;
}

int exchange_at(int from_folder, const char* from, int to_folder, const char* to) {
  // As a file system that cannot swap answers: nothing changes.
  if (Seam* seam = installed.load(std::memory_order_relaxed); seam != nullptr && seam->asked.no_exchange) {
    // Answered before any counting, so a refused exchange takes no number, and it is refused even
    // while counting has not started.
    errno = EINVAL;
    return -1;
  }
  check_moved_file(from_folder, from);
  check_moved_file(to_folder, to);
  const int rc = through_seam(FileChange::Exchange,
                              [&] { return ::renameat2(from_folder, from, to_folder, to, RENAME_EXCHANGE); });
  if (rc == 0) {
    entry_changed(from_folder, from);
    entry_changed(to_folder, to);
  }
  return rc;
}

int link_at(int from_folder, const char* from, int to_folder, const char* to) {
  check_moved_file(from_folder, from);
  const int rc = through_seam(FileChange::Link, [&] { return ::linkat(from_folder, from, to_folder, to, 0); });
  // Only the target's folder gained an entry; the source's is unchanged.
  if (rc == 0) entry_changed(to_folder, to);
  return rc;
}

int unlink_at(int folder, const char* name) {
  const int rc = through_seam(FileChange::Unlink, [&] { return ::unlinkat(folder, name, 0); });
  if (rc == 0) entry_changed(folder, name);
  return rc;
}

int make_folder_at(int folder, const char* name, mode_t mode) {
  const int rc = through_seam(FileChange::MakeFolder, [&] { return ::mkdirat(folder, name, mode); });
  if (rc == 0) entry_changed(folder, name);
  return rc;
}

int remove_folder_at(int folder, const char* name) {
  struct stat st {};
  // Looked up before the removal, since afterwards the name no longer leads to the folder's device
  // and inode.
  const bool known = ::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) == 0;
  const int rc = through_seam(FileChange::RemoveFolder, [&] { return ::unlinkat(folder, name, AT_REMOVEDIR); });
  if (rc == 0) {
    entry_changed(folder, name);
    // A folder that is gone needs no flush of its own.
    if (Seam* seam = known ? counting_seam() : nullptr) {
      std::lock_guard held(seam->mutex);
      seam->unflushed.erase(FolderId{st.st_dev, st.st_ino});
    }
  }
  return rc;
}

// Walks the path from its first part, so `a/b/c` tries `a`, `a/b` and `a/b/c` and makes those that
// are missing. On failure it answers -1 with errno set, and folders already made stay. An empty
// path succeeds without doing anything.
int make_missing_folders(const std::filesystem::path& path, mode_t mode) {
  std::filesystem::path partial;
  for (const auto& part : path) {
    partial /= part;
    struct stat st {};
    if (::stat(partial.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        return -1;
      }
      continue;
    }
    if (errno != ENOENT) return -1;
    // EEXIST is accepted because another process may make the folder between the lookup and this
    // call.
    if (make_folder(partial.c_str(), mode) != 0 && errno != EEXIST) return -1;
  }
  return 0;
}

}  // namespace brindlemar
