#include "services/backup_service/full_backup_export.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "db/statement.h"
#include "platform/files.h"
#include "services/backup_service/backup_field_key.h"
#include "services/backup_service/backup_file_writer.h"
#include "services/backup_service/document_names.h"
#include "services/backup_service/export_document_copies.h"
#include "services/backup_service/rows_by_trust.h"
#include "services/output_files.h"

namespace brindlemar {

namespace {

// "Backup saved to: {path}", followed by every document the backup holds without its file.
std::string saved_text(const std::string& output_path, const std::vector<backup_export::LeftOutDocument>& left_out) {
  std::string text = fmt::format("Backup saved to: {}", output_path);
  if (left_out.empty()) return text;
  text += ". These documents are in it without their files:";
  for (std::size_t i = 0; i < left_out.size(); ++i)
    text += fmt::format("{} '{}' ({})", i == 0 ? "" : ";", left_out[i].name, left_out[i].cause);
  return text;
}

}  // namespace

std::expected<std::string, std::string> export_full_backup(Database& db, std::string output_path) {
  // Here, not at file scope: a unity build would carry a file-scope directive into the next files.
  using namespace backup_export;
  return db.read([&](sqlite3* conn) -> std::expected<std::string, std::string> {
    // One read transaction: every query sees the same rows.
    auto reading = Transaction::begin(conn);
    if (!reading) return std::unexpected(std::move(reading.error()));
    auto places = TrustPlaces::read(conn);
    if (!places) return std::unexpected(std::move(places.error()));
    const auto tables = backup_tables();
    std::vector<RowsByTrust> rows;
    for (const BackupTable& table : tables) {
      auto table_rows = RowsByTrust::read(conn, table, *places);
      if (!table_rows) return std::unexpected(std::move(table_rows.error()));
      rows.push_back(std::move(*table_rows));
    }
    const auto documents_table =
        std::find_if(tables.begin(), tables.end(), [](const BackupTable& t) { return t.name == "documents"; });
    auto documents = read_document_files(rows[static_cast<std::size_t>(documents_table - tables.begin())],
                                         *documents_table, places->size());
    if (!documents) return std::unexpected(std::move(documents.error()));
    auto links = read_links(conn);
    if (!links) return std::unexpected(std::move(links.error()));
    const std::optional<nlohmann::json> field_key = backup_field_key_member(conn);
    const WriteGuards guards = write_guards(conn);
    // A refused backup path copies nothing beside it. The new backup file exists before the
    // copies, which it claims.
    auto backup = FileReplacement::begin(output_path, FileMode::Private, guards);
    if (!backup) return std::unexpected(std::move(backup.error()));
    const std::filesystem::path folder = backup_documents_folder(output_path);
    auto copies = copy_document_files(*documents, folder, guards, *backup);
    if (!copies) return std::unexpected(copies.error());
    BackupWriter writer(conn, rows, *links, copies->renamed);
    auto written = writer.write(backup->fd(), field_key);
    if (written) written = backup->commit();
    if (!written) {
      // A backup that could not be written (an unreadable row, a full disk) leaves no copies.
      copies->remove(folder);
      return std::unexpected(written.error());
    }
    return saved_text(output_path, copies->left_out);
  });
}

}  // namespace brindlemar
