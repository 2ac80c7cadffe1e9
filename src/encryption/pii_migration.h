// The one-time encryption of personal values stored as entered before a data key existed.
//
// Walks every column of PII_FIELDS (grantor versions included) and the tax identifier inside
// each trust's settings object, and replaces every present, non-empty value that does not
// already look encrypted by its encrypted form under the given key. It only ever encrypts, so a
// repeated run writes nothing new. The caller holds the database lock and runs it inside its own
// transaction: on a failure it rolls back, so no run is ever left half done.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "encryption/data_key.h"

struct sqlite3;

namespace brindlemar {

// Success, or the error text of the first statement that fails or the first value that cannot be
// encrypted (a value is never written back in the clear in place of its encrypted form).
std::expected<void, std::string> run_pii_migration(sqlite3* conn, const DataKey& key);

// The migration unless its done mark is stored, then the mark, inside the caller's transaction:
// whatever first lets the user in under a passphrase (an unlock, a recovery reset) leaves no value
// in the clear. True when the migration ran.
std::expected<bool, std::string> run_pii_migration_once(sqlite3* conn, const DataKey& key);

}  // namespace brindlemar
