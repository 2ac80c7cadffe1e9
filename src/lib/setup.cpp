#include "lib/setup.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "lib/logger.h"

namespace brindlemar {

namespace {

// The quoted debug form of a path: in double quotes, backslashes and quotes escaped.
std::string debug_quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\\' || c == '"') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

std::expected<void, std::string> ensure_directory(const std::filesystem::path& dir) {
  std::error_code ec;
  if (std::filesystem::is_directory(dir, ec)) return {};
  std::filesystem::create_directories(dir.parent_path(), ec);
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return std::unexpected(std::string(std::strerror(errno)));
  if (!std::filesystem::is_directory(dir, ec)) return std::unexpected(std::string("not a directory"));
  return {};
}

}  // namespace

std::expected<std::unique_ptr<Database>, std::string> open_app_database(const std::filesystem::path& data_dir) {
  if (auto made = ensure_directory(data_dir); !made) {
    log_error(kTargetLib, "Failed to create app data dir: {}", made.error());
    std::fprintf(stderr, "Failed to create app data dir: %s\n", made.error().c_str());
    return std::unexpected(made.error());
  }
  const auto db_path = data_dir / kDatabaseFileName;
  log_info(kTargetLib, "Database path: {}", debug_quoted(db_path.string()));
  auto db = open_database(db_path);
  if (!db) {
    log_error(kTargetLib, "Failed to initialize database: {}", db.error());
    std::fprintf(stderr, "Failed to initialize database: %s\n", db.error().c_str());
    return std::unexpected(db.error());
  }
  log_info(kTargetLib, "Brindlemar initialized successfully");
  return db;
}

}  // namespace brindlemar
