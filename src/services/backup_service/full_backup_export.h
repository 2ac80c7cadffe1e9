// The full backup: every trust with its eight entity tables and its clause configuration, as one
// pretty-printed JSON file, with the trusts' document files copied into "documents" beside it.
// Values go into the file exactly as stored (personal fields in their encrypted form). The file,
// the folder and the copies are the user's alone (0600, 0700), and no file already in the
// folder is ever replaced. The file is written as its rows are read, in constant memory. The
// command holds the database lock for its whole run, file work included.
#pragma once

#include <expected>
#include <string>

#include "db/database.h"
#include "services/backup_service/backup_tables.h"

namespace brindlemar {

// Writes the backup to `output_path`; answers "Backup saved to: {output_path}", followed, when
// some documents' files could not be carried, by ". These documents are in it without their
// files: '{name}' ({cause}); ..." for each of them.
std::expected<std::string, std::string> export_full_backup(Database& db, std::string output_path);

}  // namespace brindlemar
