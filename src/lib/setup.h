// The start-up hook's core: make sure the data directory exists (mode 0700), open
// `brindlemar.db` in it, and log as start-up does. Shared by the window and the headless host.
#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <string>

#include "db/database.h"

namespace brindlemar {

inline constexpr const char* kApplicationId = "org.brindlemar.Brindlemar";
inline constexpr const char* kDatabaseFileName = "brindlemar.db";

// On failure the error has been logged and printed on standard error; it is the hook's text.
std::expected<std::unique_ptr<Database>, std::string> open_app_database(const std::filesystem::path& data_dir);

}  // namespace brindlemar
