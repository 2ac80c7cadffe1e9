/*
 * Decides whether an import can use the key of the backup's passphrase, and puts personal values
 * under the loaded key. The key's state is settled before any row is read; each value passed to
 * restore then notes whether that key was needed and whether it worked. check_backup_key judges
 * those two notes once the trusts have been gone through.
 */
#include "services/backup_service/import_backup_key.h"

#include <utility>

#include <nlohmann/json.hpp>

#include "models/json_text.h"
#include "services/backup_service/trust_import.h"

namespace brindlemar::backup_import {

BackupKey derive_backup_key(const std::optional<FieldKeyForm>& form, const std::optional<std::string>& passphrase,
                            std::optional<DataKey>& key) {
  BackupKey backup_key = BackupKey::NotRecorded;
  if (form) {
    if (!passphrase) {
      backup_key = BackupKey::NotGiven;
    } else {
      key = derive_field_key(*passphrase, *form);
      backup_key = key ? BackupKey::Derived : BackupKey::Unusable;
    }
  }
  return backup_key;
}

// One value read with the backup's key proves the passphrase, so a damaged value beside a good one
// does not fail the import. It fails when the key was needed and read nothing.
std::expected<void, std::string> TrustImport::check_backup_key() const {
  if (needs_backup_key_ && !backup_key_read_) return std::unexpected(std::string(kWrongBackupPassphraseText));
  return {};
}

std::expected<PersonalValueRestorer::Restored, std::string> TrustImport::restore(std::string_view stored) {
  auto restored = restorer_.restore(stored, opened_ != nullptr && opened_->contains(stored));
  // A missing passphrase or an unusable key matters only from the first value the loaded key
  // cannot read, so a backup without such values imports with neither.
  if (!restored || !restored->unreadable_now || backup_key_ == BackupKey::NotRecorded) return restored;
  if (backup_key_ == BackupKey::NotGiven) return std::unexpected(std::string(kBackupPassphraseNeededText));
  if (backup_key_ == BackupKey::Unusable)
    return std::unexpected(std::string("Invalid backup: its recorded field key cannot be used"));
  needs_backup_key_ = true;
  if (restored->outcome == PersonalValueRestorer::Restored::Outcome::Replace) backup_key_read_ = true;
  return restored;
}

// True means settings_ holds the rewritten text; false leaves settings_ alone, as for text that is
// not a JSON object or has no text tax_id.
std::expected<bool, std::string> TrustImport::restore_settings_text(std::string_view text) {
  nlohmann::json settings;
  try {
    settings = nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception&) {
    return false;
  }
  if (!settings.is_object()) return false;
  const auto tax_id = settings.find("tax_id");
  if (tax_id == settings.end() || !tax_id->is_string()) return false;
  const std::string& stored = tax_id->get_ref<const std::string&>();
  auto restored = restore(stored);
  if (!restored) return std::unexpected(std::move(restored.error()));
  if (restored->outcome == PersonalValueRestorer::Restored::Outcome::Unreadable)
    unreadable_.push_back("the trust's tax ID");
  if (restored->outcome != PersonalValueRestorer::Restored::Outcome::Replace) return false;
  *tax_id = std::move(restored->value);
  settings_ = json_value_text(settings);
  return true;
}

std::expected<bool, std::string> TrustImport::restored_settings(Value settings) {
  if (!settings.is_string()) return false;
  return restore_settings_text(settings.string());
}

}  // namespace brindlemar::backup_import
