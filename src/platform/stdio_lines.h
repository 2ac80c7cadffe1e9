// The headless host's standard input and output, through buffers this program owns and wipes.
// stdio and iostreams keep the bytes of the last requests and replies in buffers of their own
// (the previous, longer line stays behind a shorter one); a request may carry a passphrase and a
// reply recovery codes. One reader per process, used from one thread.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace brindlemar {

class StdinLines {
 public:
  StdinLines() = default;
  StdinLines(const StdinLines&) = delete;
  StdinLines& operator=(const StdinLines&) = delete;
  ~StdinLines();

  // The next line without its "\n" in `line` (whose earlier text is wiped first); false at the end
  // of the input or on a read error. A last line without "\n" still counts. Every byte handed out
  // is wiped from the read buffer, and `line` grows without leaving a copy in a freed buffer.
  bool next(std::string& line);

 private:
  std::array<char, 16384> buffer_{};
  std::size_t start_ = 0;
  std::size_t end_ = 0;
};

// Writes all of `text` to standard output, retrying short writes; false when it cannot.
bool write_stdout(std::string_view text);

// Overwrites a text's whole buffer, then empties it.
void wipe_line(std::string& line);

}  // namespace brindlemar
