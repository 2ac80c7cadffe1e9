// The key of the passphrase a backup was made with, for the personal values the loaded key does
// not read (backup_field_key.h): whether the import has it, lacks it, or cannot use the form the
// backup records, and the key itself once derived. Deriving it takes as long as a passphrase
// check, so it is done before the database is locked. The key is a DataKey, wiped when it goes.
#pragma once

#include <optional>
#include <string>

#include "encryption/passphrase.h"
#include "encryption/secret_text.h"

namespace brindlemar::backup_import {

// What the backup's own key can do for the values the loaded key does not read.
enum class BackupKey {
  NotRecorded,  // the backup records no key form: such values are kept and reported
  NotGiven,     // the import needs the backup's passphrase
  Unusable,     // the recorded form gives no key
  Derived,
};

// What the backup's key can do for an import of a file recording `form` (if any), given the
// passphrase the backup was made with (if any); a derived key goes to `key`.
BackupKey derive_backup_key(const std::optional<FieldKeyForm>& form, const std::optional<std::string>& passphrase,
                            std::optional<DataKey>& key);

}  // namespace brindlemar::backup_import
