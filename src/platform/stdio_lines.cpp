/*
 * Reads lines from standard input and writes text to standard output through the raw descriptors,
 * wiping input bytes once they have been copied out. The reader keeps unread bytes between start_
 * and end_ of its buffer, so one read may serve several lines and one line may span several reads.
 */
#include "platform/stdio_lines.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "crypto/crypto.h"

namespace brindlemar {

namespace {

// Appends without letting the string reallocate on its own, which would free the old buffer
// unwiped.
void append_wiping(std::string& line, std::string_view part) {
  if (line.size() + part.size() > line.capacity()) {
    std::string bigger;
    bigger.reserve(std::max(line.capacity() * 2, line.size() + part.size()));
    bigger.append(line);
    // Must come before the swap: afterwards `bigger` owns the old buffer and frees it at the end
    // of the block.
    wipe_line(line);
    line.swap(bigger);
  }
  line.append(part);
}

}  // namespace

void wipe_line(std::string& line) {
  // Covers the capacity, not just the size, since a longer earlier text may remain past the
  // current end.
  wipe_bytes(line.data(), line.capacity());
  line.clear();
}

StdinLines::~StdinLines() { wipe_bytes(buffer_.data(), buffer_.size()); }

bool StdinLines::next(std::string& line) {
  wipe_line(line);
  // Tells a last line without a newline from the end of input: "ab" and then the end returns true
  // once, and false on the next call.
  bool any = false;
  for (;;) {
    if (start_ < end_) {
      any = true;
      char* begin = buffer_.data() + start_;
      char* stop = buffer_.data() + end_;
      char* newline = static_cast<char*>(std::memchr(begin, '\n', static_cast<std::size_t>(stop - begin)));
      char* taken_end = newline != nullptr ? newline : stop;
      append_wiping(line, std::string_view(begin, static_cast<std::size_t>(taken_end - begin)));
      const std::size_t consumed = static_cast<std::size_t>(taken_end - begin) + (newline != nullptr ? 1 : 0);
      wipe_bytes(begin, consumed);
      start_ += consumed;
      if (newline != nullptr) return true;
    }
    // Everything buffered has been consumed and wiped by now, so the next read can use the whole
    // buffer.
    start_ = end_ = 0;
    const ssize_t n = ::read(STDIN_FILENO, buffer_.data(), buffer_.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return any;
    end_ = static_cast<std::size_t>(n);
  }
}

bool write_stdout(std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(STDOUT_FILENO, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace brindlemar
