// Where the application keeps its data on Linux: $XDG_DATA_HOME/<identifier>, or
// ~/.local/share/<identifier> when the variable is unset or not an absolute path.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace brindlemar {

// Resolves the path only; nothing is created. Fails with "unknown path" when no home directory
// can be found.
std::expected<std::filesystem::path, std::string> app_data_dir(std::string_view identifier);

}  // namespace brindlemar
