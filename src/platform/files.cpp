#include "platform/files.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include <fmt/format.h>

namespace brindlemar {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTemporaryPrefix = ".brindlemar-";
constexpr std::string_view kTemporarySuffix = ".tmp";

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The path with its symbolic links and dot components resolved as far as it exists.
std::expected<fs::path, std::string> resolved_path(const fs::path& path) {
  std::error_code ec;
  const fs::path absolute = fs::absolute(path, ec);
  if (ec) return std::unexpected(os_error_text(ec.value()));
  fs::path resolved = fs::weakly_canonical(absolute, ec);
  if (ec) return std::unexpected(os_error_text(ec.value()));
  if (resolved.has_relative_path() && resolved.filename().empty()) resolved = resolved.parent_path();
  return resolved;
}

bool is_within(const fs::path& path, const fs::path& folder) {
  auto f = folder.begin();
  for (auto p = path.begin(); f != folder.end(); ++f, ++p)
    if (p == path.end() || *p != *f) return false;
  return true;
}

// Whether some regular file below `folder` is the file `st` describes.
bool folder_holds(const fs::path& folder, const struct stat& st) {
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
       !ec && it != end; it.increment(ec)) {
    struct stat entry {};
    if (::lstat(it->path().c_str(), &entry) == 0 && S_ISREG(entry.st_mode) && same_file(entry, st)) return true;
  }
  return false;
}

std::string random_hex() {
  unsigned char bytes[8] = {};
  std::size_t got = 0;
  while (got < sizeof bytes) {
    const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n > 0) got += static_cast<std::size_t>(n);
    else if (errno != EINTR) break;
  }
  std::string hex;
  for (const unsigned char b : bytes) hex += fmt::format("{:02x}", b);
  if (got < sizeof bytes) hex += fmt::format("{:x}{:x}", ::getpid(), ::time(nullptr));
  return hex;
}

bool is_temporary_name(std::string_view name) {
  return name.size() > kTemporaryPrefix.size() + kTemporarySuffix.size() && name.starts_with(kTemporaryPrefix) &&
         name.ends_with(kTemporarySuffix);
}

}  // namespace

TemporaryName temporary_name(const fs::path& folder) {
  std::string id = random_hex();
  fs::path path = folder / fmt::format("{}{}{}", kTemporaryPrefix, id, kTemporarySuffix);
  return {std::move(id), std::move(path)};
}

PendingRecord::PendingRecord(const fs::path& data_folder, const std::string& id, const fs::path& temporary) {
  if (data_folder.empty()) return;
  const fs::path folder = data_folder / kPendingWritesFolder;
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return;
  const fs::path record = folder / id;
  const int fd = ::open(record.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const bool written = write_all(fd, temporary.string()).has_value();
  ::close(fd);
  if (written) path_ = record;
  else ::unlink(record.c_str());
}

PendingRecord::~PendingRecord() {
  if (!path_.empty()) ::unlink(path_.c_str());
}

std::string os_error_text(int code) {
  char buffer[256];
  // GNU strerror_r returns the message, which may or may not live in the buffer.
  const char* message = strerror_r(code, buffer, sizeof buffer);
  return fmt::format("{} (os error {})", message, code);
}

std::expected<void, std::string> write_all(int fd, std::string_view bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(os_error_text(errno));
    }
    if (n == 0) return std::unexpected(os_error_text(EIO));
    written += static_cast<std::size_t>(n);
  }
  return {};
}

std::expected<fs::path, std::string> checked_write_target(const fs::path& target, const WriteGuards& guards) {
  auto resolved = resolved_path(target);
  if (!resolved) return resolved;
  // stat, never open: opening a FIFO for writing waits for a reader.
  struct stat st {};
  const bool exists = ::stat(resolved->c_str(), &st) == 0;
  if (!exists && errno != ENOENT) return std::unexpected(os_error_text(errno));
  if (exists && S_ISDIR(st.st_mode)) return std::unexpected(os_error_text(EISDIR));
  if (exists && !S_ISREG(st.st_mode)) return std::unexpected(std::string(kNotRegularTargetText));
  if (!guards.data_folder.empty()) {
    if (auto data = resolved_path(guards.data_folder); data) {
      if (is_within(*resolved, *data)) return std::unexpected(std::string(kDataFolderTargetText));
      // A file with one name has only the name just checked.
      if (exists && st.st_nlink > 1 && folder_holds(*data, st))
        return std::unexpected(std::string(kDataFolderTargetText));
    }
  }
  for (const fs::path& file : guards.protected_files) {
    if (file.empty()) continue;
    struct stat other {};
    if (exists ? ::stat(file.c_str(), &other) == 0 && same_file(other, st)
               : resolved_path(file).value_or(fs::path()) == *resolved)
      return std::unexpected(std::string(kProtectedTargetText));
  }
  return resolved;
}

std::expected<void, std::string> replace_file(const fs::path& target, FileMode mode, const WriteGuards& guards,
                                              const FileFiller& fill) {
  auto resolved = checked_write_target(target, guards);
  if (!resolved) return std::unexpected(std::move(resolved.error()));
  // A file the user may not write stays refused, as writing it in place would be.
  if (::access(resolved->c_str(), F_OK) == 0 && ::access(resolved->c_str(), W_OK) != 0)
    return std::unexpected(os_error_text(errno));

  const fs::path folder = resolved->parent_path();
  const auto [id, temporary] = temporary_name(folder);
  const PendingRecord record(guards.data_folder, id, temporary);
  const int fd =
      ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode == FileMode::Private ? 0600 : 0666);
  if (fd < 0) return std::unexpected(os_error_text(errno));

  auto written = [&]() -> std::expected<void, std::string> {
    if (auto filled = fill(fd); !filled) return filled;
    if (::fdatasync(fd) != 0) return std::unexpected(os_error_text(errno));
    return {};
  }();
  if (::close(fd) != 0 && written) written = std::unexpected(os_error_text(errno));
  if (written && ::rename(temporary.c_str(), resolved->c_str()) != 0) written = std::unexpected(os_error_text(errno));
  // The folder is not flushed after the rename: the file's bytes are on disk before its name
  // moves, so a crash leaves the old file or the new one, and either is whole.
  if (!written) ::unlink(temporary.c_str());
  return written;
}

void start_writeback(int fd, std::size_t offset, std::size_t length) {
  (void)::sync_file_range(fd, static_cast<off64_t>(offset), static_cast<off64_t>(length), SYNC_FILE_RANGE_WRITE);
}

std::expected<void, std::string> write_file(const fs::path& target, std::string_view bytes, FileMode mode,
                                            const WriteGuards& guards) {
  return replace_file(target, mode, guards, [&](int fd) { return write_all(fd, bytes); });
}

std::expected<void, std::string> write_file(const fs::path& target, std::span<const std::string_view> pieces,
                                            FileMode mode, const WriteGuards& guards) {
  constexpr std::size_t kGathered = std::size_t{256} * 1024;
  return replace_file(target, mode, guards, [&](int fd) -> std::expected<void, std::string> {
    // Each gathered write starts on its way to the disk at once, so the flush at the end waits
    // only for what is still in flight.
    std::size_t written_so_far = 0;
    auto write_out = [&](std::string_view bytes) -> std::expected<void, std::string> {
      if (auto written = write_all(fd, bytes); !written) return written;
      start_writeback(fd, written_so_far, bytes.size());
      written_so_far += bytes.size();
      return {};
    };
    std::string gathered;
    for (const std::string_view piece : pieces) {
      if (gathered.size() + piece.size() > kGathered && !gathered.empty()) {
        if (auto written = write_out(gathered); !written) return written;
        gathered.clear();
      }
      if (piece.size() >= kGathered) {
        if (auto written = write_out(piece); !written) return written;
      } else {
        if (gathered.capacity() < kGathered) gathered.reserve(kGathered);
        gathered.append(piece);
      }
    }
    return write_out(gathered);
  });
}

void remove_abandoned_temporary_files(const fs::path& data_folder) {
  const fs::path folder = data_folder / kPendingWritesFolder;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path record = it->path();
    std::string named;
    if (const int fd = ::open(record.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK); fd >= 0) {
      char buffer[4096];
      ssize_t n = 0;
      while ((n = ::read(fd, buffer, sizeof buffer)) > 0 && named.size() < 65536) named.append(buffer, n);
      ::close(fd);
    }
    // Only a file of the writer's own naming is removed, whatever the record says.
    const fs::path temporary = named;
    struct stat st {};
    if (temporary.is_absolute() && is_temporary_name(temporary.filename().string()) &&
        ::lstat(temporary.c_str(), &st) == 0 && S_ISREG(st.st_mode))
      ::unlink(temporary.c_str());
    ::unlink(record.c_str());
  }
}

}  // namespace brindlemar
