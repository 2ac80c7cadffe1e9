/*
 * Turns a passphrase into a data key paired with the form it was derived under, either by checking
 * the loaded hash or by starting a fresh form.
 */
#include "services/security_service/passphrase_key.h"

#include "encryption/encryption_state.h"
#include "encryption/lock_settings.h"

namespace brindlemar {

std::expected<std::optional<PassphraseKey>, std::string> passphrase_key(sqlite3* conn, std::string_view passphrase) {
  const auto hash = get_passphrase_hash();
  if (!hash) return std::nullopt;
  const auto salt = extract_salt(*hash);
  if (!salt) return std::nullopt;
  // Read before the passphrase is compared, so an unreadable form returns an error before callers
  // start storing an outcome, and no failed attempt is counted.
  auto form = lock_settings::stored_field_key_form(conn, *salt);
  if (!form) return std::unexpected(form.error());
  auto key = key_for_passphrase(passphrase, *hash, *form);
  if (!key) return std::nullopt;
  return PassphraseKey{std::move(*key), std::move(*form)};
}

std::expected<PassphraseKey, std::string> new_passphrase_key(std::string_view passphrase) {
  auto form = new_field_key_form();
  if (!form) return std::unexpected(std::string("Could not create a salt for the encryption key"));
  auto key = derive_field_key(passphrase, *form);
  if (!key) return std::unexpected(std::string("Could not derive the new encryption key"));
  // The form must be stored with whatever the key seals, or the passphrase could not derive this
  // key again.
  return PassphraseKey{std::move(*key), std::move(*form)};
}

}  // namespace brindlemar
