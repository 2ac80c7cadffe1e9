#include "services/backup_service/full_backup_import.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <sqlite3.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "encryption/lock_settings.h"
#include "encryption/secret_text.h"
#include "models/json_parse.h"
#include "models/json_text.h"
#include "platform/file_access.h"
#include "platform/files.h"
#include "services/backup_service/backup_field_key.h"
#include "services/backup_service/backup_file_layout.h"
#include "services/backup_service/backup_file_reading.h"
#include "services/backup_service/document_names.h"
#include "services/backup_service/import_backup_key.h"
#include "services/backup_service/import_document_copies.h"
#include "services/backup_service/trust_import.h"
#include "services/output_files.h"

namespace brindlemar {

namespace backup_import {
namespace {

// Inserts every trust of `trusts` in one transaction. Answers ReadWhole, with nothing imported,
// when an element's text does not parse.
std::expected<std::string, std::variant<std::string, ReadWhole>> import_trusts(
    Database& db, const std::string& backup_path, const BackupRoot& root, TrustElements& trusts,
    const std::optional<std::string>& backup_passphrase) {
  if (!root.version) return std::unexpected(std::string("Unsupported backup version: 0"));
  if (*root.version != kBackupVersion)
    return std::unexpected(fmt::format("Unsupported backup version: {}", *root.version));
  const std::filesystem::path documents = backup_documents_folder(backup_path);
  // The key of the passphrase the backup was made with, for the values the loaded key does not
  // read; derived before the database is locked, as it takes as long as a passphrase check.
  std::optional<DataKey> key;
  BackupKey backup_key = derive_backup_key(root.field_key, backup_passphrase, key);
  std::vector<DocumentCopy> copies;
  bool read_whole = false;
  auto result = db.write([&](sqlite3* conn) -> std::expected<std::string, std::string> {
    auto stmts = prepare_statements(conn);
    if (!stmts) return std::unexpected(std::move(stmts.error()));
    const WriteGuards guards = write_guards(conn);
    PersonalValueRestorer restorer(lock_settings::passphrase_stored(conn), std::move(key));
    TrustImport import(conn, *stmts, documents, guards, copies, restorer, backup_key);
    const TrustElements::ReadingAhead reading_ahead = trusts.read_ahead();
    nlohmann::json errors = nlohmann::json::array();
    std::int64_t imported = 0;
    for (std::size_t i = 0; i < trusts.size(); ++i) {
      const std::optional<Value> element = trusts.at(i);
      if (!element) {
        read_whole = true;
        return std::unexpected(std::string());
      }
      auto counted = import.run_element(*element, trusts.opened(), errors);
      if (!counted) return std::unexpected(std::move(counted.error()));
      if (*counted) ++imported;
    }
    if (auto checked = import.check_backup_key(); !checked) return std::unexpected(std::move(checked.error()));
    if (auto placed = place_document_copies(copies, guards.data_folder, import.changed_folders()); !placed)
      return std::unexpected(std::move(placed.error()));
    nlohmann::json result = nlohmann::json::object();
    result["errors"] = std::move(errors);
    result["imported"] = imported;
    return json_value_text(result);
  });
  // Nothing of a rolled-back import stays: its copies go with its rows. A committed one's copies
  // have their names already; their records go with the copies either way.
  settle_document_copies(copies, result.has_value());
  if (read_whole) return std::unexpected(ReadWhole{});
  if (!result) return std::unexpected(std::move(result.error()));
  return std::move(*result);
}

// The import of a file whose layout was found: the root members and then each trust are parsed
// one at a time. ReadWhole when a piece does not parse.
std::expected<std::string, std::variant<std::string, ReadWhole>> import_laid_out(
    Database& db, const std::string& backup_path, const BackupFileLayout& layout,
    const std::optional<std::string>& backup_passphrase) {
  // Every member is parsed, as a parse of the whole file would; the last of a key counts.
  BackupRoot root;
  JsonDocumentReader reader;
  for (const BackupFileLayout::Member& member : layout.members) {
    auto parsed = reader.parse(member.value, true, kMaxJsonDepth, 1);
    if (!parsed) return std::unexpected(ReadWhole{});
    if (member.key == "backup_version") root.version = version_text(parsed->root());
    if (member.key == kBackupFieldKeyMember) root.field_key = recorded_field_key_form(parsed->root().tree());
  }
  TrustElements trusts(layout.trusts);
  return import_trusts(db, backup_path, root, trusts, backup_passphrase);
}

}  // namespace
}  // namespace backup_import

std::expected<std::string, std::string> import_full_backup(Database& db, std::string backup_path,
                                                           std::optional<std::string> backup_passphrase) {
  // Here, not at file scope: a unity build would carry a file-scope directive into the next files.
  using namespace backup_import;
  std::string no_passphrase;
  WipeOnExit wipe_passphrase{backup_passphrase ? *backup_passphrase : no_passphrase};
  if (db.poisoned()) return std::unexpected(std::string(kPoisonedLockText));
  auto bytes = read_whole_file(backup_path, simdjson::SIMDJSON_PADDING);
  if (!bytes) return std::unexpected(fmt::format("Failed to read backup: {}", bytes.error()));
  auto text_of = [](std::variant<std::string, ReadWhole>& error) { return std::move(std::get<std::string>(error)); };

  if (const auto layout = backup_file_layout(*bytes)) {
    auto imported = import_laid_out(db, backup_path, *layout, backup_passphrase);
    if (imported) return std::move(*imported);
    if (!std::holds_alternative<ReadWhole>(imported.error())) return std::unexpected(text_of(imported.error()));
  }
  // Any other text is parsed whole: its values are read the same way, and its parse words
  // whatever is wrong with it.
  auto backup = parse_backup_text(*bytes);
  if (!backup) return std::unexpected(std::move(backup.error()));
  const Value trusts = backup->root().member("trusts");
  const BackupRoot root{version_text(backup->root().member("backup_version")),
                        recorded_field_key_form(backup->root().member(kBackupFieldKeyMember).tree())};
  if (root.version == kBackupVersion && !trusts.is_array())
    return std::unexpected(std::string("Invalid backup: missing 'trusts' array"));
  TrustElements elements(trusts.children());
  auto imported = import_trusts(db, backup_path, root, elements, backup_passphrase);
  if (!imported) return std::unexpected(text_of(imported.error()));  // a parsed file is never read again
  return std::move(*imported);
}

}  // namespace brindlemar
