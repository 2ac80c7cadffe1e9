#include "platform/file_access.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/file_changes.h"
#include "platform/files.h"

namespace brindlemar {

namespace {

std::string not_regular_text(const struct stat& st) {
  return S_ISDIR(st.st_mode) ? os_error_text(EISDIR) : std::string(kNotRegularFileText);
}

// O_NONBLOCK: opening a FIFO must not wait for its other end; it is refused after the open.
constexpr int kReadFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK;

// Reads up to `size` bytes, repeating a read the system interrupted; 0 at the end of the file.
std::expected<std::size_t, std::string> read_some(int fd, char* buffer, std::size_t size) {
  for (;;) {
    const ssize_t n = ::read(fd, buffer, size);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return std::unexpected(os_error_text(errno));
  }
}

// A text of many megabytes (a backup) is walked end to end more than once after it is read; in
// 4 KiB pages every walk pays a translation miss a page, and on a virtual machine each first
// touch of a page costs a fault of its own. The whole 2 MiB spans inside the buffer are offered
// to the system as huge pages; it may decline, and nothing else changes.
void advise_huge_pages(char* data, std::size_t size) {
  constexpr std::size_t kHugePage = std::size_t{2} << 20;
  const std::size_t skip = (kHugePage - reinterpret_cast<std::uintptr_t>(data) % kHugePage) % kHugePage;
  if (size <= skip) return;
  const std::size_t span = (size - skip) / kHugePage * kHugePage;
  if (span > 0) (void)::madvise(data + skip, span, MADV_HUGEPAGE);
}

}  // namespace

std::expected<std::string, std::string> read_whole_file(const std::filesystem::path& path, std::size_t spare_capacity) {
  FileDescriptor fd(::open(path.c_str(), kReadFlags));
  if (fd.get() < 0) return std::unexpected(os_error_text(errno));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return std::unexpected(os_error_text(errno));
  if (!S_ISREG(st.st_mode)) return std::unexpected(not_regular_text(st));
  // The size the file had is read straight into the string; what it grew by since comes after.
  const auto size = static_cast<std::size_t>(st.st_size);
  std::string bytes;
  bytes.reserve(size + spare_capacity);
  advise_huge_pages(bytes.data(), bytes.capacity());
  for (;;) {
    std::expected<std::size_t, std::string> n;
    if (bytes.size() < size) {
      const std::size_t used = bytes.size();
      bytes.resize_and_overwrite(size, [&](char* data, std::size_t) {
        n = read_some(fd.get(), data + used, size - used);
        return used + n.value_or(0);
      });
    } else {
      char more[65536];
      n = read_some(fd.get(), more, sizeof more);
      if (n) bytes.append(more, *n);
    }
    if (!n) return std::unexpected(std::move(n.error()));
    if (*n == 0) return bytes;
  }
}

bool is_regular_file_no_follow(const std::filesystem::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::expected<void, std::string> copy_regular_file(const std::filesystem::path& source,
                                                   const std::filesystem::path& target, SourceLinks links,
                                                   FileMode mode, const WriteGuards& guards) {
  FileDescriptor in(::open(source.c_str(), kReadFlags | (links == SourceLinks::Refuse ? O_NOFOLLOW : 0)));
  if (in.get() < 0) return std::unexpected(os_error_text(errno));
  struct stat in_st {};
  if (::fstat(in.get(), &in_st) != 0) return std::unexpected(os_error_text(errno));
  if (!S_ISREG(in_st.st_mode)) return std::unexpected(not_regular_text(in_st));
  return replace_file(target, mode, guards, [&](int out) -> std::expected<void, std::string> {
    char buffer[65536];
    for (;;) {
      auto n = read_some(in.get(), buffer, sizeof buffer);
      if (!n) return std::unexpected(std::move(n.error()));
      if (*n == 0) return {};
      if (auto written = write_all(out, std::string_view(buffer, *n)); !written) return written;
    }
  });
}

bool same_content(const std::filesystem::path& a, const std::filesystem::path& b) {
  FileDescriptor fa(::open(a.c_str(), kReadFlags));
  FileDescriptor fb(::open(b.c_str(), kReadFlags));
  struct stat sa {
  }, sb{};
  if (fa.get() < 0 || fb.get() < 0 || ::fstat(fa.get(), &sa) != 0 || ::fstat(fb.get(), &sb) != 0) return false;
  if (!S_ISREG(sa.st_mode) || !S_ISREG(sb.st_mode) || sa.st_size != sb.st_size) return false;
  if (sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino) return true;
  static constexpr std::size_t kChunk = 65536;
  std::string ba(kChunk, '\0'), bb(kChunk, '\0');
  for (;;) {
    auto na = read_some(fa.get(), ba.data(), kChunk);
    if (!na) return false;
    // Fill the same length from the other file; short reads are possible.
    std::size_t got = 0;
    while (got < *na) {
      auto nb = read_some(fb.get(), bb.data() + got, *na - got);
      if (!nb || *nb == 0) return false;
      got += *nb;
    }
    if (*na == 0) {
      char extra = 0;
      auto more = read_some(fb.get(), &extra, 1);
      return more && *more == 0;
    }
    if (std::memcmp(ba.data(), bb.data(), *na) != 0) return false;
  }
}

std::expected<void, std::string> create_private_folder(const std::filesystem::path& folder) {
  if (folder.has_parent_path() && make_missing_folders(folder.parent_path()) != 0)
    return std::unexpected(os_error_text(errno));
  if (make_folder(folder.c_str(), 0700) == 0) return {};
  const int error = errno;
  struct stat st {};
  if (error == EEXIST && ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return {};
  return std::unexpected(os_error_text(error == EEXIST ? ENOTDIR : error));
}

}  // namespace brindlemar
