// The re-encryption of every stored personal value from one data key to another, after the
// passphrase that gives the key has changed: each column of PII_FIELDS, then the tax identifier
// inside each trust's settings object.
//
// Only values that decrypt under the old key are rewritten (a fresh nonce each); plain values,
// NULLs, empty texts and values that do not decrypt stay byte for byte, the last counted, so a
// caller can tell an old key that opens none of the sealed values from the values' own key. A
// pass reads its whole table before writing to it. The caller holds the database lock and runs this inside its own
// transaction, together with the new passphrase hash and stored key: a failure means roll back,
// so no value is ever left under a key that the stored hash no longer gives.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "encryption/data_key.h"

struct sqlite3;

namespace brindlemar {

struct ReencryptionCount {
  std::size_t values = 0;  // values rewritten under the new key
  std::size_t rows = 0;    // rows updated
  // Values stored encrypted that the old key does not open; without an old key, every one.
  std::size_t unopened = 0;
};

// The counts, or the error text of the first read or write that fails, or of a value that
// decrypts but cannot be encrypted again; the caller rolls back on any failure.
std::expected<ReencryptionCount, std::string> reencrypt_pii_fields(sqlite3* conn, const DataKey* old_key,
                                                                   const DataKey& new_key);

}  // namespace brindlemar
