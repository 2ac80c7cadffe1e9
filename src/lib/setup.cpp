#include "lib/setup.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fmt/format.h>

#include "base/logger.h"
#include "crypto/secret_protection.h"
#include "models/utf8.h"
#include "platform/data_dir_lock.h"
#include "platform/file_changes.h"
#include "platform/files.h"
#include "platform/user_key_store.h"
#include "services/backup_service/import_document_copies.h"

namespace brindlemar {

std::string path_debug_form(std::string_view path) {
  std::string out = "\"";
  for (std::size_t i = 0; i < path.size();) {
    const std::size_t len = utf8_sequence_length(path, i);
    if (len == 0) {
      out += fmt::format("\\x{:02X}", static_cast<unsigned char>(path[i]));
      ++i;
      continue;
    }
    const auto c = static_cast<unsigned char>(path[i]);
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7f) out += fmt::format("\\u{{{:x}}}", c);
        else out.append(path.data() + i, len);
    }
    i += len;
  }
  out.push_back('"');
  return out;
}

namespace {

// Creates the directory and its missing parents; the directory itself gets mode 0700 since it
// holds the user's database and the web view's storage. An existing directory is no failure.
std::expected<void, std::string> ensure_directory(const std::filesystem::path& dir) {
  std::error_code ec;
  if (std::filesystem::is_directory(dir, ec)) return {};
  if (dir.has_parent_path() && !std::filesystem::is_directory(dir.parent_path(), ec) &&
      make_missing_folders(dir.parent_path()) != 0)
    return std::unexpected(std::string(std::strerror(errno)));
  if (make_folder(dir.c_str(), 0700) != 0) {
    const int error = errno;
    if (error != EEXIST || !std::filesystem::is_directory(dir, ec))
      return std::unexpected(std::string(std::strerror(error)));
  }
  return {};
}

// The logger's error line, then the same kind of line on standard error whatever the threshold.
void report(std::string_view logged, std::string_view printed) {
  log_error(kTargetLib, "{}", logged);
  std::fprintf(stderr, "%.*s\n", static_cast<int>(printed.size()), printed.data());
  std::fflush(stderr);
}

}  // namespace

std::expected<void, DataDirClaimFailure> claim_data_dir(const std::filesystem::path& data_dir) {
  if (auto made = ensure_directory(data_dir); !made)
    return std::unexpected(DataDirClaimFailure{false, fmt::format("Failed to create app data dir: {}", made.error())});
  auto held = hold_data_dir_lock(data_dir);
  if (held) return {};
  if (held.error().held_elsewhere)
    return std::unexpected(
        DataDirClaimFailure{true, fmt::format("Another Brindlemar process is already using the data folder {}",
                                              path_debug_form(data_dir.string()))});
  return std::unexpected(
      DataDirClaimFailure{false, fmt::format("Failed to lock the app data dir: {}", held.error().reason)});
}

std::expected<std::unique_ptr<Database>, std::string> open_app_database(const std::filesystem::path& data_dir) {
  // The stored data key is protected by the per-user key store from the first command on.
  static UserKeyStore key_store;
  if (secret_protection() == nullptr) use_secret_protection(&key_store);
  // Before the database is opened: a second process would work with its own lock state and key.
  if (auto claimed = claim_data_dir(data_dir); !claimed) {
    const std::string& text = claimed.error().text;
    if (claimed.error().held_elsewhere) {
      // One line, whatever the log threshold: the other process is the one to use.
      std::fprintf(stderr, "%s\n", text.c_str());
      std::fflush(stderr);
    } else {
      report(text, text);
    }
    return std::unexpected(text);
  }
  // Held by this process now, so no write of another is in progress there.
  make_record_folders(data_dir);
  remove_abandoned_temporary_files(data_dir);
  const auto db_path = data_dir / kDatabaseFileName;
  log_info(kTargetLib, "Database path: {}", path_debug_form(db_path.string()));
  auto db = open_database(db_path);
  if (!db) {
    // The log line and the printed/returned text are worded differently on purpose.
    const std::string printed = fmt::format("Database initialization failed: {}", db.error());
    report(fmt::format("Failed to initialize database: {}", db.error()), printed);
    return std::unexpected(printed);
  }
  // An import ended before its commit leaves copies no row names.
  remove_unclaimed_import_copies(**db, data_dir);
  log_info(kTargetLib, "Brindlemar initialized successfully");
  return db;
}

std::expected<std::unique_ptr<Database>, std::string> setup_app(
    const std::expected<std::filesystem::path, std::string>& resolved_data_dir) {
  if (!resolved_data_dir) {
    const std::string text = fmt::format("Failed to get app data dir: {}", resolved_data_dir.error());
    report(text, text);
    return std::unexpected(text);
  }
  return open_app_database(*resolved_data_dir);
}

}  // namespace brindlemar
