// The start-up hook's core: resolve the data directory, make sure it exists (mode 0700), open
// `brindlemar.db` in it, and log as start-up does. Shared by the window and the headless host.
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

// With a known directory (the headless host's --data-dir).
std::expected<std::unique_ptr<Database>, std::string> open_app_database(const std::filesystem::path& data_dir);

// The window's hook: the directory comes from the platform's data-directory resolver.
std::expected<std::unique_ptr<Database>, std::string> setup_app(
    const std::expected<std::filesystem::path, std::string>& resolved_data_dir);

}  // namespace brindlemar
