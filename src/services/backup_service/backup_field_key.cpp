#include "services/backup_service/backup_field_key.h"

#include "crypto/crypto.h"
#include "encryption/encryption_state.h"
#include "encryption/field_encryption.h"
#include "encryption/lock_settings.h"

namespace brindlemar {

std::optional<nlohmann::json> backup_field_key_member(sqlite3* conn) {
  if (!lock_settings::passphrase_stored(conn)) return std::nullopt;
  const auto version = lock_settings::read_setting_row(conn, lock_settings::kReadFieldKeyVersion);
  const auto salt = lock_settings::read_setting_row(conn, lock_settings::kReadFieldKeySalt);
  if (!version || !salt || lock_settings::parse_u32(*version) != kFieldKeyVersion) return std::nullopt;
  return nlohmann::json{{"salt", *salt}, {"version", std::to_string(kFieldKeyVersion)}};
}

std::optional<FieldKeyForm> recorded_field_key_form(const nlohmann::json& member) {
  if (!member.is_object()) return std::nullopt;
  const auto version = member.find("version");
  const auto salt = member.find("salt");
  if (version == member.end() || salt == member.end() || !version->is_string() || !salt->is_string())
    return std::nullopt;
  if (lock_settings::parse_u32(version->get_ref<const std::string&>()) != kFieldKeyVersion) return std::nullopt;
  return FieldKeyForm{kFieldKeyVersion, salt->get<std::string>()};
}

PersonalValueRestorer::PersonalValueRestorer(bool passphrase_stored, std::optional<DataKey> backup_key)
    : passphrase_stored_(passphrase_stored),
      loaded_(FieldCipher::loaded()),
      seals_plain_(passphrase_stored_ || has_encryption_key()) {
  if (!backup_key) return;
  // The loaded key itself opens nothing the loaded cipher does not.
  const std::optional<DataKey> loaded = get_encryption_key();
  if (loaded && constant_time_equal(loaded->bytes(), backup_key->bytes())) return;
  backup_ = FieldCipher::from_key(*backup_key);
}

std::expected<PersonalValueRestorer::Restored, std::string> PersonalValueRestorer::restore(std::string_view stored,
                                                                                           bool loaded_key_reads) {
  using Outcome = Restored::Outcome;
  if (stored.empty()) return Restored{};
  if (loaded_key_reads && loaded_) {
    backup_first_ = false;
    return Restored{};
  }
  std::optional<std::string> plain;
  bool unreadable_now = false;
  if (!field_.decode(stored)) {
    // Stored as entered while no passphrase exists; sealed once one does.
    if (!seals_plain_) return Restored{};
    plain.emplace(stored);
  } else {
    // Decoded once for both keys; a value the loaded key reads is only checked, not kept. The
    // key that opened the last value is tried first, as a backup's values are mostly under one
    // key: two different keys never both open a value, so the order changes only the work.
    if (backup_first_ && backup_) plain = backup_->open(field_);
    if (!plain) {
      if (loaded_ && loaded_->reads(field_)) {
        backup_first_ = false;
        return Restored{};
      }
      if (backup_ && !backup_first_) plain = backup_->open(field_);
      if (!plain) return Restored{Outcome::Unreadable, {}, true};
    }
    backup_first_ = true;
    unreadable_now = true;
  }
  const SecretText wiped = SecretText::take(*plain);
  // As seal_personal_value seals it, under the cipher set up once.
  std::optional<std::string> sealed = loaded_ ? loaded_->seal(wiped.view()) : std::nullopt;
  if (!sealed) {
    if (passphrase_stored_ && !wiped.view().empty()) return std::unexpected(std::string(kNoKeyForPersonalValueText));
    sealed.emplace(wiped.view());
  }
  return Restored{Outcome::Replace, std::move(*sealed), unreadable_now};
}

}  // namespace brindlemar
