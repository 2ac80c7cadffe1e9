// Where the application keeps its data on Linux: $XDG_DATA_HOME/<identifier>, or
// ~/.local/share/<identifier> when the variable is unset or not an absolute path. Also the
// user's documents folder, where the save dialogs open.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace brindlemar {

// Resolves the path only; nothing is created. Fails with "unknown path" when no home directory
// can be found.
std::expected<std::filesystem::path, std::string> app_data_dir(std::string_view identifier);

// The user's documents folder as the desktop's user-dirs file names it (XDG_DOCUMENTS_DIR in
// $XDG_CONFIG_HOME/user-dirs.dirs, or ~/.config/user-dirs.dirs), read directly rather than through
// xdg-user-dir; the home folder when the file is missing or unreadable, names no documents folder,
// or names one that is not an existing folder. Empty when no home folder can be found. Read anew
// on every call, so a folder the user renamed meanwhile is followed.
std::filesystem::path documents_dir();

// The documents folder a user-dirs file's text names, "$HOME" standing for `home`; nullopt when it
// names none. The file is shell text: the last assignment wins, and within the double quotes a
// backslash escapes `"`, `\`, `$` and a backquote. Only a value that starts with "$HOME" or "/" is
// taken, as the desktop's own readers take it.
std::optional<std::filesystem::path> documents_dir_in_user_dirs(std::string_view text,
                                                                const std::filesystem::path& home);

}  // namespace brindlemar
