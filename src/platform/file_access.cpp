#include "platform/file_access.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/files.h"

namespace brindlemar {

namespace {

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closes now, so a failing close can be reported.
  int close() {
    const int rc = ::close(fd_);
    fd_ = -1;
    return rc;
  }

 private:
  int fd_;
};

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

}  // namespace

std::expected<std::string, std::string> read_whole_file(const std::filesystem::path& path, std::size_t spare_capacity) {
  Fd fd(::open(path.c_str(), kReadFlags));
  if (fd.get() < 0) return std::unexpected(os_error_text(errno));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return std::unexpected(os_error_text(errno));
  if (!S_ISREG(st.st_mode)) return std::unexpected(not_regular_text(st));
  // The size the file had is read straight into the string; what it grew by since comes after.
  const auto size = static_cast<std::size_t>(st.st_size);
  std::string bytes;
  bytes.reserve(size + spare_capacity);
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

std::expected<CopyOutcome, std::string> copy_regular_file(const std::filesystem::path& source,
                                                          const std::filesystem::path& target, SourceLinks links) {
  Fd in(::open(source.c_str(), kReadFlags | (links == SourceLinks::Refuse ? O_NOFOLLOW : 0)));
  if (in.get() < 0) return std::unexpected(os_error_text(errno));
  struct stat in_st {};
  if (::fstat(in.get(), &in_st) != 0) return std::unexpected(os_error_text(errno));
  if (!S_ISREG(in_st.st_mode)) return std::unexpected(not_regular_text(in_st));

  // Opened without truncation first: whether it is the source itself is known only once open.
  Fd out(::open(target.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644));
  if (out.get() < 0) return std::unexpected(os_error_text(errno));
  struct stat out_st {};
  if (::fstat(out.get(), &out_st) != 0) return std::unexpected(os_error_text(errno));
  if (!S_ISREG(out_st.st_mode)) return std::unexpected(not_regular_text(out_st));
  if (out_st.st_dev == in_st.st_dev && out_st.st_ino == in_st.st_ino) return CopyOutcome::SameFile;
  if (::ftruncate(out.get(), 0) != 0) return std::unexpected(os_error_text(errno));

  char buffer[65536];
  for (;;) {
    auto n = read_some(in.get(), buffer, sizeof buffer);
    if (!n) return std::unexpected(std::move(n.error()));
    if (*n == 0) break;
    if (auto written = write_all(out.get(), std::string_view(buffer, *n)); !written)
      return std::unexpected(std::move(written.error()));
  }
  if (out.close() != 0) return std::unexpected(os_error_text(errno));
  return CopyOutcome::Copied;
}

std::expected<void, std::string> create_folders(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return std::unexpected(os_error_text(ec.value()));
  return {};
}

}  // namespace brindlemar
