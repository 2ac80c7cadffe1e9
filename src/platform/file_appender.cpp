/*
 * Writes each text through `write_all`, then starts its writeback at the tracked offset, which
 * moves only on success.
 */
#include "platform/file_appender.h"

#include "platform/files.h"

namespace brindlemar {

std::expected<void, std::string> FileAppender::append(std::string_view text) {
  if (auto written = write_all(fd_, text); !written) return written;
  start_writeback(fd_, offset_, text.size());
  offset_ += text.size();
  return {};
}

}  // namespace brindlemar
