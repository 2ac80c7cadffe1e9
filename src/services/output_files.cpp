#include "services/output_files.h"

#include "db/rows.h"

namespace brindlemar {

namespace {

constexpr std::string_view kDocumentFilesSql =
    "SELECT file_path FROM documents WHERE file_path IS NOT NULL AND file_path <> ''";

}  // namespace

WriteGuards write_guards(sqlite3* conn) {
  WriteGuards guards;
  if (const char* file = sqlite3_db_filename(conn, "main"); file != nullptr && *file != '\0')
    guards.data_folder = std::filesystem::path(file).parent_path();
  // Whatever can be read guards; a list that cannot be read at all guards nothing more.
  auto files =
      read_rows(conn, kDocumentFilesSql, {}, RowRule::SkipAndStop, [](const Statement& row) { return row.text(0); });
  if (files)
    for (std::string& file : *files) guards.protected_files.emplace_back(std::move(file));
  return guards;
}

}  // namespace brindlemar
