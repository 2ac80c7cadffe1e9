// The full backup: every trust with its eight entity tables and its clause configuration, as one
// pretty-printed JSON file, with the trusts' document files copied into "documents" beside it.
// Values go into the file exactly as stored (personal fields in their encrypted form). The
// command holds the database lock for its whole run, file work included.
#pragma once

#include <expected>
#include <string>

#include <nlohmann/json.hpp>

#include "db/database.h"
#include "db/statement.h"
#include "services/backup_service/backup_tables.h"

namespace brindlemar {

inline constexpr const char* kBackupVersion = "1.0";
inline constexpr const char* kBackupAppVersion = "1.0.0";

// The row objects of a table's prepared and bound SELECT, in the engine's order. The first
// value its column's kind does not accept, or a failing step, fails the whole read.
std::expected<nlohmann::json, std::string> read_backup_rows(Statement& stmt, const BackupTable& table);

// Writes the backup to `output_path`; answers "Backup saved to: {output_path}".
std::expected<std::string, std::string> export_full_backup(Database& db, std::string output_path);

}  // namespace brindlemar
