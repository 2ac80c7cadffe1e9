/*
 * Turns the stored key row into a key or nothing: a row that cannot be used is logged and reads as
 * absent. Both public readers go through the same helper, and only the loading one goes on to
 * replace a plain row.
 */
#include "services/security_service/stored_data_key.h"

#include "base/logger.h"
#include "db/statement.h"
#include "encryption/lock_settings.h"

namespace brindlemar {

namespace {

namespace ls = lock_settings;

std::optional<ls::StoredKey> read_key_row(sqlite3* conn) {
  auto stored = ls::load_data_key_row(conn);
  if (!stored) {
    log_warn(kTargetCommands, "Stored encryption key not usable: {}", stored.error());
    return std::nullopt;
  }
  return std::move(*stored);
}

}  // namespace

std::optional<DataKey> stored_data_key(sqlite3* conn) {
  auto stored = read_key_row(conn);
  if (!stored) return std::nullopt;
  return std::move(stored->key);
}

std::optional<DataKey> load_stored_data_key(sqlite3* conn) {
  auto stored = read_key_row(conn);
  if (!stored) return std::nullopt;
  if (stored->legacy_plain) {
    // A failed protection or write is only logged, since the key itself was read and the caller
    // can still use it.
    if (auto protected_form = ls::protect_data_key(stored->key)) {
      if (auto r = ls::write_setting(conn, ls::kDbEncryptionKeyKey, *protected_form); !r)
        log_warn(kTargetCommands, "Could not rewrite the stored encryption key in protected form: {}", r.error());
    } else {
      log_warn(kTargetCommands, "Could not protect the stored encryption key: {}", protected_form.error());
    }
  }
  return std::move(stored->key);
}

}  // namespace brindlemar
