#include "services/output_files.h"

#include "db/statement.h"

namespace brindlemar {

namespace {

constexpr std::string_view kDocumentFilesSql =
    "SELECT file_path FROM documents WHERE file_path IS NOT NULL AND file_path <> ''";

}  // namespace

WriteGuards write_guards(sqlite3* conn) {
  WriteGuards guards;
  if (const char* file = sqlite3_db_filename(conn, "main"); file != nullptr && *file != '\0')
    guards.data_folder = std::filesystem::path(file).parent_path();
  if (auto stmt = Statement::prepare(conn, kDocumentFilesSql)) {
    for (;;) {
      auto row = stmt->step();
      if (!row || *row == StepResult::Done) break;
      if (auto path = stmt->text(0)) guards.protected_files.emplace_back(std::move(*path));
    }
  }
  return guards;
}

}  // namespace brindlemar
