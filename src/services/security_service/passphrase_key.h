// The data key a passphrase gives: checked against the loaded hash, derived under the stored key
// form. Shared by the unlock and the passphrase change. The caller holds the database lock.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "encryption/passphrase.h"

struct sqlite3;

namespace brindlemar {

struct PassphraseKey {
  DataKey key;
  FieldKeyForm form;
};

// Absent when no hash is loaded or the passphrase does not match it (a failed attempt); an error
// when the stored key form cannot be read, which no passphrase would mend.
std::expected<std::optional<PassphraseKey>, std::string> passphrase_key(sqlite3* conn, std::string_view passphrase);

// A fresh form 2 key for `passphrase`; the error says what failed.
std::expected<PassphraseKey, std::string> new_passphrase_key(std::string_view passphrase);

}  // namespace brindlemar
