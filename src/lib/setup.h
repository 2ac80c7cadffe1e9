// The start-up hook's core: resolve the data directory, make sure it exists (mode 0700), claim it
// for this process, open `brindlemar.db` in it, and log as start-up does. Shared by the window and the headless host.
// Each failure is logged at error level and printed on standard error (whatever the log
// threshold); the returned error is the hook's own text.
#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "db/database.h"

namespace brindlemar {

inline constexpr const char* kApplicationId = "org.brindlemar.Brindlemar";
inline constexpr const char* kDatabaseFileName = "brindlemar.db";

// The form the "Database path" line shows a path in: double quotes, a backslash before a quote
// or backslash, control characters escaped and bytes that are not UTF-8 as \xNN, so that the
// line stays one line of valid text whatever the directory is called.
std::string path_debug_form(std::string_view path);

// Creates the data directory when missing and takes its one-process lock (platform/data_dir_lock.h)
// for the rest of the process. `held_elsewhere`: another process uses the folder, and the text
// names it. Nothing is reported here.
struct DataDirClaimFailure {
  bool held_elsewhere = false;
  std::string text;
};
std::expected<void, DataDirClaimFailure> claim_data_dir(const std::filesystem::path& data_dir);

// With a known directory (the headless host's --data-dir). Claims the directory first.
std::expected<std::unique_ptr<Database>, std::string> open_app_database(const std::filesystem::path& data_dir);

// The window's hook: the directory comes from the platform's data-directory resolver.
std::expected<std::unique_ptr<Database>, std::string> setup_app(
    const std::expected<std::filesystem::path, std::string>& resolved_data_dir);

}  // namespace brindlemar
