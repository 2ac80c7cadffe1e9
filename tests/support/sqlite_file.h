// Test helpers that look at a database file directly: column lists, query results as text, a
// plain connection (no schema work, foreign keys off) to build files in older states, and a
// file's bytes read or written whole (or read as JSON lines).
#pragma once

#include <filesystem>
#include <initializer_list>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

struct sqlite3;

namespace brindlemar::testing {

struct ColumnInfo {
  std::string name;
  std::string type;
  int notnull = 0;
  std::optional<std::string> default_value;
  int pk = 0;
  bool operator==(const ColumnInfo&) const = default;
};
void PrintTo(const ColumnInfo& column, std::ostream* os);

std::vector<ColumnInfo> table_info(sqlite3* conn, std::string_view table);

using TextRow = std::vector<std::optional<std::string>>;
// Every row of a query, each value as SQLite's text form (NULL as nullopt). Fails the test on error.
std::vector<TextRow> query_rows(sqlite3* conn, std::string_view sql,
                                std::initializer_list<std::string_view> params = {});
// The only value of a one-row, one-column query.
std::optional<std::string> query_value(sqlite3* conn, std::string_view sql,
                                       std::initializer_list<std::string_view> params = {});

// A plain connection to a file, for building fixtures and reading files the program wrote.
class RawFile {
 public:
  explicit RawFile(const std::filesystem::path& path);
  ~RawFile();
  RawFile(const RawFile&) = delete;
  RawFile& operator=(const RawFile&) = delete;
  sqlite3* conn() const { return conn_; }
  // Runs a batch of statements; fails the test on error.
  void exec(std::string_view sql);

 private:
  sqlite3* conn_ = nullptr;
};

// A missing file reads as no bytes.
std::string read_file_bytes(const std::filesystem::path& path);
void write_bytes(const std::filesystem::path& path, std::string_view bytes);
// Each non-empty line of a file parsed as JSON (a reply or plug-in record written by the host).
std::vector<nlohmann::json> read_json_lines(const std::filesystem::path& path);
// Every entry below `root` by its path relative to it: a file's bytes, "link" for a symbolic link
// (not followed), "dir" for a folder and "other" for anything else.
std::map<std::string, std::string> file_tree(const std::filesystem::path& root);

}  // namespace brindlemar::testing
