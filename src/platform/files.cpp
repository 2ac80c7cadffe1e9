#include "platform/files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

namespace brindlemar {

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

std::expected<void, std::string> write_file(const std::filesystem::path& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return std::unexpected(os_error_text(errno));
  if (auto written = write_all(fd, bytes); !written) {
    ::close(fd);
    return written;
  }
  if (::close(fd) != 0) return std::unexpected(os_error_text(errno));
  return {};
}

std::expected<void, std::string> write_file(const std::filesystem::path& path,
                                            std::span<const std::string_view> pieces) {
  constexpr std::size_t kGathered = 256 * 1024;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return std::unexpected(os_error_text(errno));
  auto write_pieces = [&]() -> std::expected<void, std::string> {
    std::string gathered;
    for (const std::string_view piece : pieces) {
      if (gathered.size() + piece.size() > kGathered && !gathered.empty()) {
        if (auto written = write_all(fd, gathered); !written) return written;
        gathered.clear();
      }
      if (piece.size() >= kGathered) {
        if (auto written = write_all(fd, piece); !written) return written;
      } else {
        if (gathered.capacity() < kGathered) gathered.reserve(kGathered);
        gathered.append(piece);
      }
    }
    return write_all(fd, gathered);
  };
  if (auto written = write_pieces(); !written) {
    ::close(fd);
    return written;
  }
  if (::close(fd) != 0) return std::unexpected(os_error_text(errno));
  return {};
}

}  // namespace brindlemar
