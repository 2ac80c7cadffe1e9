// Appends text to an open file in the caller's thread and asks the system to start writing each
// appended piece to disk at once, so the final flush of a long file waits only for its tail.
// It does not own the descriptor; the first failure is answered by the append that met it.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace brindlemar {

class FileAppender {
 public:
  // Appends to `fd` from its current offset, known to be `offset`.
  explicit FileAppender(int fd, std::size_t offset = 0) : fd_(fd), offset_(offset) {}

  std::expected<void, std::string> append(std::string_view text);

 private:
  int fd_;
  std::size_t offset_;  // where the next text goes
};

}  // namespace brindlemar
