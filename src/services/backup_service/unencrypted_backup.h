// The unencrypted backup: the party and asset rows of every trust, each value as a text with the
// personal fields decrypted, as one pretty-printed JSON file for reading outside the program.
// Refused unless the data key is loaded; it cannot be imported.
#pragma once

#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "db/database.h"
#include "db/statement.h"

namespace brindlemar {

inline constexpr const char* kUnlockForUnencryptedBackupText = "App must be unlocked to export unencrypted backup";

// The ids of a run "SELECT id FROM trusts", in the engine's order. A row without a text id is
// skipped; a failing step ends the list with the ids read so far.
std::vector<std::string> collect_trust_ids(Statement& stmt);

// One object per row of a prepared and bound statement: every column by its reported name, each
// value a text (NULL, numbers and blobs as ""), the columns of `decrypted` decrypted when they
// hold an encrypted value. A failing step ends the rows read so far.
nlohmann::json read_plain_backup_rows(Statement& stmt, std::span<const std::string_view> decrypted);

// Answers "Unencrypted backup exported to {output_path}".
std::expected<std::string, std::string> export_unencrypted_backup(Database& db, std::string output_path);

}  // namespace brindlemar
