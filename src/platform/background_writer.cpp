/*
 * Runs one writing thread beside the caller, with a single slot between them: `busy_` says whose
 * turn it is to touch `pending_`. `write` waits for the slot to be free, swaps its text in and
 * wakes the thread, which writes it and frees the slot. `changed_` carries the signals of both
 * sides, so each waits with its own condition.
 */
#include "platform/background_writer.h"

#include <system_error>
#include <utility>

#include "platform/files.h"

namespace brindlemar {

std::expected<std::unique_ptr<BackgroundWriter>, std::string> BackgroundWriter::start(int fd, std::size_t offset) {
  std::unique_ptr<BackgroundWriter> writer(new BackgroundWriter(fd, offset));
  try {
    writer->thread_ = std::thread([w = writer.get()] { w->run(); });
  } catch (const std::system_error& e) {
    return std::unexpected(std::string("Could not start writing: ") + e.what());
  }
  return writer;
}

BackgroundWriter::~BackgroundWriter() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void BackgroundWriter::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return busy_ || stopping_; });
    // `busy_` decides before `stopping_`, so text handed over just before the destructor is still
    // written.
    if (!busy_) return;
    // The caller does not touch `pending_` while it is busy, so it is written unlocked.
    lock.unlock();
    auto written = write_all(fd_, pending_);
    if (written) start_writeback(fd_, offset_, pending_.size());  // the file's final flush then waits less
    offset_ += pending_.size();
    lock.lock();
    if (!written && error_.empty()) error_ = std::move(written.error());
    busy_ = false;
    changed_.notify_all();
  }
}

std::expected<void, std::string> BackgroundWriter::write(std::string& text) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return !busy_; });
  // Answered before the swap, so `text` stays with the caller as it was.
  if (!error_.empty()) return std::unexpected(error_);
  pending_.swap(text);
  text.clear();
  busy_ = true;
  lock.unlock();
  changed_.notify_all();
  return {};
}

std::expected<void, std::string> BackgroundWriter::finish() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return !busy_; });
  if (!error_.empty()) return std::unexpected(error_);
  return {};
}

}  // namespace brindlemar
