#include "services/backup_service/backup_field_key.h"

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
      key_loaded_(has_encryption_key()),
      seals_plain_(passphrase_stored_ || key_loaded_),
      backup_key_(std::move(backup_key)) {}

bool PersonalValueRestorer::readable_now(std::string_view stored) {
  return !looks_encrypted(stored) || decrypt_field(stored).has_value();
}

bool PersonalValueRestorer::backup_key_reads(std::string_view stored) const {
  return backup_key_ && looks_encrypted(stored) && decrypt_with_key(*backup_key_, stored).has_value();
}

std::expected<PersonalValueRestorer::Restored, std::string> PersonalValueRestorer::restore(
    std::string_view stored) const {
  using Outcome = Restored::Outcome;
  if (stored.empty()) return Restored{};
  std::optional<std::string> plain;
  if (!looks_encrypted(stored)) {
    // Stored as entered while no passphrase exists; sealed once one does.
    if (!seals_plain_) return Restored{};
    plain.emplace(stored);
  } else {
    if (decrypt_field(stored)) return Restored{};
    if (backup_key_) plain = decrypt_with_key(*backup_key_, stored);
    if (!plain) return Restored{Outcome::Unreadable, {}};
  }
  SecretText wiped = SecretText::take(*plain);
  auto sealed = seal_personal_value(wiped.view(), passphrase_stored_);
  if (!sealed) return std::unexpected(std::move(sealed.error()));
  return Restored{Outcome::Replace, std::move(*sealed)};
}

}  // namespace brindlemar
