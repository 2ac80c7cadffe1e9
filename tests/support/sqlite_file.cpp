/*
 * Wraps the SQLite C interface and whole-file reading and writing for use in tests. Queries go
 * through query_rows, which turns each value into text or nullopt; query_value and table_info are
 * built on it. SQLite errors are recorded as test failures rather than thrown, so callers carry on
 * with whatever rows were gathered.
 */
#include "support/sqlite_file.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <sstream>

namespace brindlemar::testing {

void PrintTo(const ColumnInfo& c, std::ostream* os) {
  *os << "{" << c.name << " " << c.type << " notnull=" << c.notnull
      << " default=" << (c.default_value ? *c.default_value : "NULL") << " pk=" << c.pk << "}";
}

std::vector<TextRow> query_rows(sqlite3* conn, std::string_view sql, std::initializer_list<std::string_view> params) {
  std::vector<TextRow> rows;
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(conn, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << "prepare " << sql << ": " << sqlite3_errmsg(conn);
    return rows;
  }
  int index = 1;
  // SQLite numbers parameters from 1. SQLITE_TRANSIENT makes it take its own copy of the text.
  for (std::string_view p : params)
    sqlite3_bind_text(stmt, index++, p.data(), static_cast<int>(p.size()), SQLITE_TRANSIENT);
  int rc;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    TextRow row;
    for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
      // The type is asked before the text, since reading the text may convert the value and leave
      // its type undefined.
      if (sqlite3_column_type(stmt, i) == SQLITE_NULL) {
        row.push_back(std::nullopt);
      } else {
        // The length must be asked after the text: it then counts the converted form, so the
        // integer 42 gives "42" and 2. Using it also keeps any zero bytes inside the value.
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
        row.push_back(std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, i))));
      }
    }
    rows.push_back(std::move(row));
  }
  if (rc != SQLITE_DONE) ADD_FAILURE() << "step " << sql << ": " << sqlite3_errmsg(conn);
  sqlite3_finalize(stmt);
  return rows;
}

// A nullopt can mean an SQL NULL or a query of the wrong shape; only the second also fails the
// test.
std::optional<std::string> query_value(sqlite3* conn, std::string_view sql,
                                       std::initializer_list<std::string_view> params) {
  auto rows = query_rows(conn, sql, params);
  if (rows.size() != 1 || rows[0].size() != 1) {
    ADD_FAILURE() << sql << ": expected one value, got " << rows.size() << " rows";
    return std::nullopt;
  }
  return rows[0][0];
}

std::vector<ColumnInfo> table_info(sqlite3* conn, std::string_view table) {
  std::vector<ColumnInfo> columns;
  for (const auto& row :
       query_rows(conn, "SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?)", {table})) {
    columns.push_back({row[0].value_or(""), row[1].value_or(""), std::stoi(row[2].value_or("0")), row[3],
                       std::stoi(row[4].value_or("0"))});
  }
  return columns;
}

RawFile::RawFile(const std::filesystem::path& path) {
  if (sqlite3_open_v2(path.c_str(), &conn_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
    ADD_FAILURE() << "open " << path << ": " << sqlite3_errmsg(conn_);
}

// SQLite normally hands out a connection even when opening fails, and it must be closed as well;
// closing a null one does nothing.
RawFile::~RawFile() { sqlite3_close_v2(conn_); }

void RawFile::exec(std::string_view sql) {
  char* error = nullptr;
  // sqlite3_exec needs a terminating zero, which a string_view does not promise.
  const std::string text(sql);
  if (sqlite3_exec(conn_, text.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    ADD_FAILURE() << "exec: " << (error ? error : "?") << "\n" << sql;
  }
  sqlite3_free(error);
}

std::string read_file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::vector<nlohmann::json> read_json_lines(const std::filesystem::path& path) {
  std::vector<nlohmann::json> out;
  std::istringstream lines(read_file_bytes(path));
  // Text that is not valid JSON makes parse throw, which ends the read.
  for (std::string line; std::getline(lines, line);)
    if (!line.empty()) out.push_back(nlohmann::json::parse(line));
  return out;
}

// Replaces any earlier content, since opening for output truncates the file.
void write_bytes(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::map<std::string, std::string> file_tree(const std::filesystem::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    const auto relative = std::filesystem::relative(entry.path(), root).string();
    // The link test comes first because the other two follow links: a link to a folder would
    // otherwise be listed as "dir".
    files[relative] = entry.is_symlink()        ? "link"
                      : entry.is_regular_file() ? read_file_bytes(entry.path())
                      : entry.is_directory()    ? "dir"
                                                : "other";
  }
  return files;
}

}  // namespace brindlemar::testing
