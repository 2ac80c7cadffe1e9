// Reading a full backup back into the database: every trust of the file is added as a new trust,
// its rows under fresh ids and the import's timestamps, all in one transaction, so a failure or
// a crash part way leaves the database as it was. Document files found in the backup's own
// "documents" folder are copied within it under the new document ids; asset links are rebuilt
// from the old ids. Values enter the database as the file holds them, except the personal values,
// which end up under the folder's current key (backup_field_key.h).
#pragma once

#include <expected>
#include <optional>
#include <string>

#include "db/database.h"

namespace brindlemar {

// Answers the import result as compact JSON text: {"errors":[...],"imported":n}. When the loaded
// key does not read the backup's personal values and the backup records its key form, the import
// needs `backup_passphrase`, the passphrase the backup was made with: without it the answer is
// kBackupPassphraseNeededText, with a wrong one kWrongBackupPassphraseText, and nothing is
// imported either way.
std::expected<std::string, std::string> import_full_backup(Database& db, std::string backup_path,
                                                           std::optional<std::string> backup_passphrase);

}  // namespace brindlemar
