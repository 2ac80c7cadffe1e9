#include "services/backup_service/backup_field_key.h"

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

bool PersonalValueRestorer::readable_now(std::string_view stored) {
  return !looks_encrypted(stored) || decrypt_field(stored).has_value();
}

bool PersonalValueRestorer::backup_key_reads(std::string_view stored) const {
  return backup_key_ && looks_encrypted(stored) && decrypt_with_key(backup_key_->view(), stored).has_value();
}

std::expected<std::optional<std::string>, std::string> PersonalValueRestorer::restore(std::string_view stored) const {
  if (stored.empty()) return std::optional<std::string>(std::string());
  std::optional<std::string> plain;
  if (!looks_encrypted(stored)) {
    plain.emplace(stored);
  } else {
    if (decrypt_field(stored)) return std::optional<std::string>(std::string(stored));
    if (backup_key_) plain = decrypt_with_key(backup_key_->view(), stored);
    if (!plain) return std::optional<std::string>();
  }
  SecretText wiped = SecretText::take(*plain);
  auto sealed = seal_personal_value(wiped.view(), passphrase_stored_);
  if (!sealed) return std::unexpected(std::move(sealed.error()));
  return std::optional<std::string>(std::move(*sealed));
}

}  // namespace brindlemar
