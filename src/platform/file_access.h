// Reading and copying the files a backup carries. Only regular files are read or copied: a
// directory, device or FIFO is refused, so nothing here can block on a pipe or read an endless
// device. Error texts are the system's, "{message} (os error {code})", or "not a regular file".
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>

#include "platform/files.h"

namespace brindlemar {

inline constexpr const char* kNotRegularFileText = "not a regular file";

// The whole content of the regular file at `path`, with room for `spare_capacity` more bytes
// reserved after it (a parser's padding).
std::expected<std::string, std::string> read_whole_file(const std::filesystem::path& path,
                                                        std::size_t spare_capacity = 0);

// Whether `path` itself is a regular file; a symbolic link there counts as no file.
bool is_regular_file_no_follow(const std::filesystem::path& path);

enum class SourceLinks { Follow, Refuse };

// Copies the bytes of the regular file `source` to `target` the way `replace_file` writes (the
// target checked, a temporary file renamed over it). The source's descriptor is opened without
// waiting, so a FIFO there is refused rather than waited on.
std::expected<void, std::string> copy_regular_file(const std::filesystem::path& source,
                                                   const std::filesystem::path& target, SourceLinks links,
                                                   FileMode mode, const WriteGuards& guards);

// Whether the regular files `a` and `b` hold the same bytes (the same file counts).
bool same_content(const std::filesystem::path& a, const std::filesystem::path& b);

// Creates `folder` with mode 0700 and any missing parents as the umask allows; an existing
// folder is fine and keeps its mode.
std::expected<void, std::string> create_private_folder(const std::filesystem::path& folder);

}  // namespace brindlemar
