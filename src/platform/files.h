// Writing an exported file. The document is built in memory first; then the chosen path is opened
// with create and truncate (never replaced by a rename, which would swap a read-only file or a
// link for a new file instead of failing) and written whole. Errors carry the system's message in
// the form "{message} (os error {code})".
#pragma once

#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace brindlemar {

// "{strerror(code)} (os error {code})"
std::string os_error_text(int code);

// Writes all of `bytes` to the open descriptor, going on after interrupted or short writes.
std::expected<void, std::string> write_all(int fd, std::string_view bytes);

// Opens `path` for writing (creating it with mode 0644 before the umask, truncating an existing
// file) and writes `bytes`. A path that cannot be opened leaves the old file as it was.
std::expected<void, std::string> write_file(const std::filesystem::path& path, std::string_view bytes);

// The same for a document held in pieces, written one after the other (small pieces gathered
// into fewer writes), so a large document need not be copied into one buffer first.
std::expected<void, std::string> write_file(const std::filesystem::path& path,
                                            std::span<const std::string_view> pieces);

}  // namespace brindlemar
