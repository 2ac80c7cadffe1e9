/*
 * Reads and writes the settings rows behind the app lock, and turns the data key into its stored
 * text and back. The row functions work on the caller's connection through one shared reader and
 * writer. The key functions depend on the store that secret_protection() returns, without which a
 * protected key can be neither written nor read. Loading the key row joins the two halves: read
 * the text, recover the key, wipe the text.
 */
#include "encryption/lock_settings.h"

#include <limits>

#include "crypto/base64.h"
#include "crypto/crypto.h"
#include "crypto/hex.h"
#include "crypto/secret_protection.h"
#include "db/rows.h"
#include "db/statement.h"

namespace brindlemar::lock_settings {

namespace {

constexpr const char* kNoProtectionText = "no per-user key store is in use";
constexpr std::string_view kWriteSettingSql = "INSERT OR REPLACE INTO settings (key, value) VALUES (?1, ?2)";
constexpr const char* kUnreadableKeyFormText = "The stored encryption key settings cannot be read";

template <class T>
std::optional<T> parse_unsigned(std::string_view text) {
  // Drops one sign only: "+7" gives 7, while "+" and "++7" give nothing.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  T value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const T digit = static_cast<T>(c - '0');
    // Tests before multiplying, as unsigned arithmetic would wrap silently. For 32 bits at
    // 429496729, a next digit 5 passes (4294967290 / 10 = 429496729) and gives the maximum
    // 4294967295; a 6 lowers the limit to 429496728 and is refused.
    if (value > (std::numeric_limits<T>::max() - digit) / 10) return std::nullopt;
    value = static_cast<T>(value * 10 + digit);
  }
  return value;
}

}  // namespace

std::expected<void, std::string> write_setting(sqlite3* conn, std::string_view key, std::string_view value) {
  return run_statement(conn, kWriteSettingSql, {key, value});
}

std::optional<std::string> read_setting_row(sqlite3* conn, std::string_view sql) {
  auto value = query_value<std::string>(conn, sql);
  if (!value) return std::nullopt;
  return std::move(*value);
}

std::optional<std::uint32_t> parse_u32(std::string_view text) { return parse_unsigned<std::uint32_t>(text); }
std::optional<std::uint64_t> parse_u64(std::string_view text) { return parse_unsigned<std::uint64_t>(text); }

bool app_lock_enabled(sqlite3* conn) {
  auto value = read_setting_row(conn, kReadAppLockEnabled);
  // A row that cannot be read counts as missing, so the lock stays on; "True" or "1" turns it off.
  return !value || *value == "true";
}

bool passphrase_stored(sqlite3* conn) { return read_setting_row(conn, kReadPassphraseHash).has_value(); }

std::expected<FieldKeyForm, std::string> stored_field_key_form(sqlite3* conn, std::string_view hash_salt) {
  const auto version = read_setting_row(conn, kReadFieldKeyVersion);
  if (!version) return FieldKeyForm{kLegacyFieldKeyVersion, std::string(hash_salt)};
  auto salt = read_setting_row(conn, kReadFieldKeySalt);
  // A version that does not parse compares unequal and ends in the error. So does a stored "1",
  // since form 1 is marked by having no version row. The salt is decoded only as a check and
  // handed on as its base64 text.
  if (parse_u32(*version) == kFieldKeyVersion && salt && base64_decode(*salt))
    return FieldKeyForm{kFieldKeyVersion, std::move(*salt)};
  return std::unexpected(std::string(kUnreadableKeyFormText));
}

// Meant for form 2 only: a version row saying 1 would be refused by stored_field_key_form. Both
// rows must be committed together, because a version without its salt is unreadable.
std::expected<void, std::string> write_field_key_form(sqlite3* conn, const FieldKeyForm& form) {
  if (auto r = write_setting(conn, kFieldKeySaltKey, form.salt); !r) return r;
  return write_setting(conn, kFieldKeyVersionKey, std::to_string(form.version));
}

std::expected<void, std::string> clear_lockout_rows(sqlite3* conn) {
  if (auto r = execute(conn, kDeleteFailedAttempts); !r) return std::unexpected(r.error());
  if (auto r = execute(conn, kDeleteLockoutUntil); !r) return std::unexpected(r.error());
  return {};
}

std::expected<std::string, std::string> protect_data_key(const DataKey& key) {
  SecretProtection* protection = secret_protection();
  if (protection == nullptr) return std::unexpected(std::string(kNoProtectionText));
  // The hexadecimal text is protected, not the 32 raw bytes, because read_stored_data_key parses
  // what it unprotects as hexadecimal.
  const SecretText key_text = key.hex();
  auto blob = protection->protect(as_bytes(key_text.view()));
  if (!blob) return std::unexpected(blob.error());
  return base64_encode(*blob);
}

std::expected<StoredKey, std::string> read_stored_data_key(std::string_view value) {
  // Must come before the base64 attempt: 64 hexadecimal characters are also valid base64 (48
  // bytes), so a plain key would otherwise be taken for a protected blob.
  if (auto plain = DataKey::from_hex(value)) return StoredKey{std::move(*plain), true};
  auto blob = base64_decode(value);
  if (!blob) return std::unexpected(std::string("the stored key is not base64"));
  SecretProtection* protection = secret_protection();
  if (protection == nullptr) return std::unexpected(std::string(kNoProtectionText));
  auto plain = protection->unprotect(*blob);
  if (!plain) return std::unexpected(plain.error());
  const std::string_view text(reinterpret_cast<const char*>(plain->data()), plain->size());
  auto key = DataKey::from_hex(text);
  // The key has to be parsed before this, as text is only a view of these bytes. Wiping ahead of
  // the check below covers the failing case too.
  wipe_bytes(plain->data(), plain->size());
  if (!key) return std::unexpected(std::string("the stored key is not a key"));
  return StoredKey{std::move(*key), false};
}

std::expected<std::optional<StoredKey>, std::string> load_data_key_row(sqlite3* conn) {
  auto value = read_setting_row(conn, kReadDbEncryptionKey);
  // No row is a success holding nothing, so callers must check both the result and the optional
  // inside it.
  if (!value) return std::optional<StoredKey>{};
  auto stored = read_stored_data_key(*value);
  // In the older plain form this text is the key itself. It is wiped before the error return, so
  // both outcomes are covered.
  wipe_text(*value);
  if (!stored) return std::unexpected(std::move(stored.error()));
  return std::optional<StoredKey>(std::move(*stored));
}

}  // namespace brindlemar::lock_settings
