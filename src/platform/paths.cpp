/*
 * Finds the user's data and documents folders from environment variables, the password database
 * and the text of user-dirs.dirs. documents_dir reads that file, leaves its parsing to
 * documents_dir_in_user_dirs, which touches no disk, and then checks that the folder exists.
 * Relative values are passed over throughout, so no result depends on the working directory. The
 * folders are only named here, not created.
 */
#include "platform/paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

#include "platform/file_access.h"

namespace brindlemar {

namespace {

// HOME wins over the password database when it is absolute. An empty path means neither source
// gave an absolute directory, and callers must test for it.
std::filesystem::path home_dir() {
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') return home;
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  // The entry's strings lie in `buffer`, so the returned path has to copy pw_dir before the buffer
  // is destroyed.
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && found->pw_dir[0] == '/')
    return found->pw_dir;
  return {};
}

constexpr std::string_view kDocumentsKey = "XDG_DOCUMENTS_DIR";
constexpr std::string_view kHomeWord = "$HOME";

std::string_view without_leading_blanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  return text;
}

// The text between a double-quoted shell word's quotes (`word` starts at the opening one), its
// escapes undone; nullopt when the word is not closed on its line.
std::optional<std::string> double_quoted(std::string_view word) {
  if (!word.starts_with('"')) return std::nullopt;
  std::string out;
  for (std::size_t i = 1; i < word.size(); ++i) {
    const char c = word[i];
    if (c == '"') return out;
    // A backslash is dropped only before a quote, backslash, dollar sign or backquote; before
    // anything else it stays, so \$ becomes $ but \n remains two characters.
    if (c == '\\' && i + 1 < word.size() && std::string_view("\"\\$`").find(word[i + 1]) != std::string_view::npos)
      out += word[++i];
    else out += c;
  }
  return std::nullopt;
}

}  // namespace

// `identifier` must be relative: joining an absolute path would discard the base directory.
std::expected<std::filesystem::path, std::string> app_data_dir(std::string_view identifier) {
  if (const char* data_home = std::getenv("XDG_DATA_HOME"); data_home != nullptr && data_home[0] == '/')
    return std::filesystem::path(data_home) / identifier;
  const auto home = home_dir();
  if (home.empty()) return std::unexpected(std::string("unknown path"));
  return home / ".local" / "share" / identifier;
}

std::optional<std::filesystem::path> documents_dir_in_user_dirs(std::string_view text,
                                                                const std::filesystem::path& home) {
  std::optional<std::filesystem::path> found;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = without_leading_blanks(text.substr(0, end));
    // `line` still views the original buffer after this step. Advancing before the checks lets
    // each `continue` below move on to the next line instead of looping on the same one.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.starts_with(kDocumentsKey)) continue;
    line = without_leading_blanks(line.substr(kDocumentsKey.size()));
    // Also turns away longer names that merely begin with the key.
    if (!line.starts_with('=')) continue;
    line = without_leading_blanks(line.substr(1));
    // "$HOME" is taken only as it stands, unescaped, at the value's start and followed by a slash
    // or the closing quote.
    const std::string_view after_quote = line.substr(line.empty() ? 0 : 1);
    // Tested on the raw text, because once escapes are undone "\$HOME" and "$HOME" look alike.
    // "$HOMEX/a" fails on the character after the word.
    const bool under_home = after_quote.starts_with(kHomeWord) && after_quote.size() > kHomeWord.size() &&
                            (after_quote[kHomeWord.size()] == '/' || after_quote[kHomeWord.size()] == '"');
    auto value = double_quoted(line);
    if (!value) continue;
    std::string folder;
    if (under_home) {
      if (home.empty()) continue;
      std::string base = home.string();
      while (!base.empty() && base.back() == '/') base.pop_back();
      // With home "/home/u/" and value "$HOME/Docs", the base is "/home/u" and the folder
      // "/home/u/Docs". With home "/" the base is empty, so a bare "$HOME" needs the next line to
      // become "/".
      folder = base + value->substr(kHomeWord.size());
      if (folder.empty()) folder = "/";
    } else if (value->starts_with('/')) {
      folder = std::move(*value);
    } else {
      continue;
    }
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    // The last usable assignment wins, as it would in a shell; a later unusable line leaves the
    // earlier result in place.
    found = std::filesystem::path(folder);
  }
  return found;
}

std::filesystem::path documents_dir() {
  auto home = home_dir();
  if (home.empty()) return {};
  const char* config_home = std::getenv("XDG_CONFIG_HOME");
  const std::filesystem::path config =
      config_home != nullptr && config_home[0] == '/' ? std::filesystem::path(config_home) : home / ".config";
  if (auto text = read_whole_file(config / "user-dirs.dirs")) {
    if (auto folder = documents_dir_in_user_dirs(*text, home)) {
      std::error_code ec;
      // With an error code passed, a missing or unreadable folder gives false instead of throwing,
      // and the home directory is returned.
      if (std::filesystem::is_directory(*folder, ec)) return *folder;
    }
  }
  return home;
}

}  // namespace brindlemar
