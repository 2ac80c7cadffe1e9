// The settings rows of the app lock: the one-key reader, the decimal value rule, and the stored
// form of the data key (`db_encryption_key`).
//
// Functions take the connection of a caller that holds the database lock; none of them locks.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "encryption/data_key.h"
#include "encryption/passphrase.h"

struct sqlite3;

namespace brindlemar::lock_settings {

// Fixed reads, one per key; no bound parameter.
inline constexpr std::string_view kReadPassphraseHash = "SELECT value FROM settings WHERE key = 'passphrase_hash'";
inline constexpr std::string_view kReadLockoutUntil = "SELECT value FROM settings WHERE key = 'lockout_until'";
inline constexpr std::string_view kReadFailedAttempts = "SELECT value FROM settings WHERE key = 'failed_attempts'";
inline constexpr std::string_view kReadAppLockEnabled = "SELECT value FROM settings WHERE key = 'app_lock_enabled'";
inline constexpr std::string_view kReadAppLocked = "SELECT value FROM settings WHERE key = 'app_locked'";
inline constexpr std::string_view kReadDbEncryptionKey = "SELECT value FROM settings WHERE key = 'db_encryption_key'";
inline constexpr std::string_view kReadPiiMigrationDone = "SELECT value FROM settings WHERE key = 'pii_migration_done'";
inline constexpr std::string_view kReadInactivityTimeout =
    "SELECT value FROM settings WHERE key = 'inactivity_timeout'";
inline constexpr std::string_view kReadFieldKeyVersion = "SELECT value FROM settings WHERE key = 'field_key_version'";
inline constexpr std::string_view kReadFieldKeySalt = "SELECT value FROM settings WHERE key = 'field_key_salt'";

// The keys the writes name (`write_setting`).
inline constexpr std::string_view kPassphraseHashKey = "passphrase_hash";
inline constexpr std::string_view kDbEncryptionKeyKey = "db_encryption_key";
inline constexpr std::string_view kAppLockedKey = "app_locked";
inline constexpr std::string_view kFailedAttemptsKey = "failed_attempts";
inline constexpr std::string_view kLockoutUntilKey = "lockout_until";
inline constexpr std::string_view kPiiMigrationDoneKey = "pii_migration_done";
inline constexpr std::string_view kAppLockEnabledKey = "app_lock_enabled";
inline constexpr std::string_view kInactivityTimeoutKey = "inactivity_timeout";
inline constexpr std::string_view kFieldKeyVersionKey = "field_key_version";
inline constexpr std::string_view kFieldKeySaltKey = "field_key_salt";
inline constexpr std::string_view kDeleteFailedAttempts = "DELETE FROM settings WHERE key = 'failed_attempts'";
inline constexpr std::string_view kDeleteLockoutUntil = "DELETE FROM settings WHERE key = 'lockout_until'";

// The one settings writer: stores `value` as the text of the `key` row, replacing any value it
// held. The key is always one of the constants above, never input.
std::expected<void, std::string> write_setting(sqlite3* conn, std::string_view key, std::string_view value);

// The first row's value as text. A missing row, a statement that fails and a value that is not
// UTF-8 text all read as absent.
std::optional<std::string> read_setting_row(sqlite3* conn, std::string_view sql);

// Decimal values: an optional '+', then ASCII digits only, within the range of the type.
std::optional<std::uint32_t> parse_u32(std::string_view text);
std::optional<std::uint64_t> parse_u64(std::string_view text);

// Whether a passphrase hash is stored: personal values written now must be encrypted.
bool passphrase_stored(sqlite3* conn);

// On unless a row is found whose value is not exactly "true".
bool app_lock_enabled(sqlite3* conn);

// The form of the data key the stored passphrase gives: form 1 (the hash's salt `hash_salt`) when
// no version row exists, form 2 with its own salt when the rows say so. Any other content is an
// error: guessing a form would derive a wrong key and hide every value.
std::expected<FieldKeyForm, std::string> stored_field_key_form(sqlite3* conn, std::string_view hash_salt);
// Writes the version and salt rows of a form 2 key, inside the caller's transaction.
std::expected<void, std::string> write_field_key_form(sqlite3* conn, const FieldKeyForm& form);

// Deletes the failed-attempt and lockout rows; the first failure is the answer. Outside a
// transaction a caller may pass it by (the next read decides); inside one it must not, as SQLite
// may have rolled the whole transaction back with the failed statement.
std::expected<void, std::string> clear_lockout_rows(sqlite3* conn);

// The stored form of the data key: base64 of the key's hexadecimal text protected for the current
// user. The error says why protection failed; a plain key is never produced.
std::expected<std::string, std::string> protect_data_key(const DataKey& key);

// Reads a stored `db_encryption_key` value back into a key: 64 hex characters (the older plain
// form) are used as they are; anything else must unprotect to 64 hex characters.
struct StoredKey {
  DataKey key;
  bool legacy_plain = false;  // the caller should rewrite the row in protected form
};
std::expected<StoredKey, std::string> read_stored_data_key(std::string_view value);

// The `db_encryption_key` row read back into a key, its text wiped. Absent when there is no row;
// the error says why a value found does not read back.
std::expected<std::optional<StoredKey>, std::string> load_data_key_row(sqlite3* conn);

}  // namespace brindlemar::lock_settings
