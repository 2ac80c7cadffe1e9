/*
 * Publishes the backup commands as a constant table of names, service functions and argument
 * descriptors.
 */
#include "commands/backup_commands.h"

#include "services/backup_service/full_backup_export.h"
#include "services/backup_service/full_backup_import.h"
#include "services/backup_service/unencrypted_backup.h"

namespace brindlemar {

namespace {

// The import's passphrase is optional and declared as a secret, unlike the paths, which are plain
// required text.
constexpr CommandEntry kBackupCommands[] = {
    {"export_full_backup", &run_command<&export_full_backup, TakesDb, Text<"outputPath">>},
    {"import_full_backup",
     &run_command<&import_full_backup, TakesDb, Text<"backupPath">, OptSecret<"backupPassphrase">>},
    {"export_unencrypted_backup", &run_command<&export_unencrypted_backup, TakesDb, Text<"outputPath">>},
};

}  // namespace

std::span<const CommandEntry> backup_commands() { return kBackupCommands; }

}  // namespace brindlemar
