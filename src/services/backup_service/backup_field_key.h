// The personal values of a full backup on their way into the database. A backup records the form
// of the data key it was made under (its version and salt, never the key): a form 2 key costs a
// guess as much as the passphrase check does, so nothing cheaper is ever written; a form 1 key,
// derived with the check's own salt at far fewer iterations, is not recorded at all.
//
// On import every value ends up as the importing folder stores values now: one that the loaded
// key reads is kept; a plain one is sealed under it; one that only the backup's key reads (the
// passphrase it was made with, under its recorded form) is decrypted with that key and sealed
// again. A value nothing reads is kept as it was and reported.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "encryption/data_key.h"
#include "encryption/field_encryption.h"
#include "encryption/passphrase.h"
#include "encryption/secret_text.h"

struct sqlite3;

namespace brindlemar {

inline constexpr const char* kBackupFieldKeyMember = "field_key";
inline constexpr const char* kBackupPassphraseNeededText =
    "This backup was made with another passphrase. Enter the passphrase it was made with to import it.";
inline constexpr const char* kWrongBackupPassphraseText =
    "That is not the passphrase this backup was made with. Nothing was imported.";

// The "field_key" member of a backup made now: {"salt": ..., "version": "2"} for a form 2 key;
// absent without a passphrase, for a form 1 key, or when the form cannot be read.
std::optional<nlohmann::json> backup_field_key_member(sqlite3* conn);

// The form a backup's "field_key" member records; absent for anything but a well-formed form 2.
std::optional<FieldKeyForm> recorded_field_key_form(const nlohmann::json& member);

// What each stored value of the backup becomes. Each key's cipher is set up once, when the
// restorer is made; one import uses one restorer, on one thread.
class PersonalValueRestorer {
 public:
  // `backup_key`: the key of the backup's passphrase, when the import was given one; the loaded
  // key given again counts as none.
  PersonalValueRestorer(bool passphrase_stored, std::optional<DataKey> backup_key);

  // Whether `restore` could do anything but keep the value: it looks encrypted, or plain values
  // are sealed in this folder. Checked first, since most values of most backups need nothing.
  bool may_change(std::string_view stored) const { return seals_plain_ || looks_encrypted(stored); }

  // What becomes of a stored value: kept as it is, replaced, or unreadable (the caller keeps it
  // and reports it); an error when a value cannot be sealed (a passphrase exists, no key loaded).
  // `loaded_key_reads`: the value was already found to open under the loaded key.
  struct Restored {
    enum class Outcome { Keep, Replace, Unreadable } outcome = Outcome::Keep;
    std::string value;            // for Replace
    bool unreadable_now = false;  // an encrypted value the loaded key does not read
  };
  std::expected<Restored, std::string> restore(std::string_view stored, bool loaded_key_reads = false);

 private:
  bool passphrase_stored_;
  // Taken once: the import holds the database lock, so no unlock or lock comes between.
  std::optional<FieldCipher> loaded_;
  bool seals_plain_;
  std::optional<FieldCipher> backup_;
  StoredField field_;          // the value being restored, decoded
  bool backup_first_ = false;  // the backup's key opened the last value
};

}  // namespace brindlemar
