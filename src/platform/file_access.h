// Reading and copying the files a backup carries. Only regular files are read or copied: a
// directory, device or FIFO is refused, so nothing here can block on a pipe or read an endless
// device. Error texts are the system's, "{message} (os error {code})", or "not a regular file".
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>

namespace brindlemar {

inline constexpr const char* kNotRegularFileText = "not a regular file";

// The whole content of the regular file at `path`, with room for `spare_capacity` more bytes
// reserved after it (a parser's padding).
std::expected<std::string, std::string> read_whole_file(const std::filesystem::path& path,
                                                        std::size_t spare_capacity = 0);

// Whether `path` itself is a regular file; a symbolic link there counts as no file.
bool is_regular_file_no_follow(const std::filesystem::path& path);

enum class SourceLinks { Follow, Refuse };
enum class CopyOutcome { Copied, SameFile };

// Copies the bytes of the regular file `source` into `target`, creating it or replacing its
// content. A symbolic link at `target` is never followed (the copy fails), and a source that is
// the target itself is left alone (`SameFile`): truncating it first would empty it.
std::expected<CopyOutcome, std::string> copy_regular_file(const std::filesystem::path& source,
                                                          const std::filesystem::path& target, SourceLinks links);

// Creates `folder` and any missing parents; an existing folder is fine.
std::expected<void, std::string> create_folders(const std::filesystem::path& folder);

}  // namespace brindlemar
