// Writes text to an open file on a thread of its own while the caller prints what follows: the
// caller fills one buffer while the last one it handed over is copied into the file and its
// writeback is started, so printing and the system's copying overlap instead of taking turns.
// At most two buffers are held. Every failure is answered to the caller, at its next hand-over
// or at `finish`.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <expected>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace brindlemar {

class BackgroundWriter {
 public:
  // A writer appending to `fd` from its current offset, known to be `offset`; it does not own it.
  static std::expected<std::unique_ptr<BackgroundWriter>, std::string> start(int fd, std::size_t offset = 0);
  ~BackgroundWriter();  // stops the thread once the handed-over text is written
  BackgroundWriter(const BackgroundWriter&) = delete;
  BackgroundWriter& operator=(const BackgroundWriter&) = delete;

  // Hands `text` over to be written once the previous hand-over is, and gives the caller back an
  // empty buffer (the previous one, keeping its capacity); answers any failure so far.
  std::expected<void, std::string> write(std::string& text);
  // Waits until all handed-over text is written; answers the first failure, if any.
  std::expected<void, std::string> finish();

 private:
  BackgroundWriter(int fd, std::size_t offset) : fd_(fd), offset_(offset) {}
  void run();

  const int fd_;
  std::size_t offset_;  // where the next text goes; only the thread moves it
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string pending_;  // handed over and not yet written
  bool busy_ = false;    // `pending_` holds text to write
  bool stopping_ = false;
  std::string error_;  // the first failure
  std::thread thread_;
};

}  // namespace brindlemar
