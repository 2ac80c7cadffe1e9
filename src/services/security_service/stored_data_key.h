// The data key as `db_encryption_key` stores it, for the unlock without a passphrase (app lock
// off) and the recovery reset. The caller holds the database lock.
#pragma once

#include <optional>

#include "encryption/data_key.h"

struct sqlite3;

namespace brindlemar {

// The stored key; absent when there is no row or it does not read back (logged, never an error:
// recovery is the user's only way back in).
std::optional<DataKey> stored_data_key(sqlite3* conn);

// The same key; a key found in the older plain form is rewritten at once in protected form, so it
// does not stay on disk in the clear.
std::optional<DataKey> load_stored_data_key(sqlite3* conn);

}  // namespace brindlemar
