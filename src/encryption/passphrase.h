// The passphrase: its rules, its stored hash and the data key derived from it.
//
// Stored hash (`PassphraseHash`, 89 characters): base64 of a 32-byte random salt, ':', base64 of
// PBKDF2-HMAC-SHA-256(passphrase, salt, 100,000 iterations, 32 bytes).
// Data key: 32 bytes of PBKDF2-HMAC-SHA-256 (its stored forms write them as lower-case hex), in one of two
// forms (`FieldKeyForm`). Form 2, written by every set-up, change and reset: a salt of its own and
// the hash's 100,000 iterations, so nothing stored tests a guess more cheaply than the hash does.
// Form 1, found in older databases and moved to form 2 at their next unlock: the hash's own salt
// and 1,000 iterations. The passphrase enters as the exact UTF-8 bytes received. These forms are
// what stored files and backups depend on. Stateless; safe on any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "encryption/data_key.h"

namespace brindlemar {

inline constexpr std::uint32_t kPassphraseHashIterations = 100'000;
inline constexpr std::uint32_t kLegacyDataKeyIterations = 1'000;
inline constexpr std::uint32_t kFieldKeyIterations = 100'000;
inline constexpr std::uint32_t kLegacyFieldKeyVersion = 1;
inline constexpr std::uint32_t kFieldKeyVersion = 2;

// How the data key is derived: the form's version and its salt (base64; for form 1 the hash's).
struct FieldKeyForm {
  std::uint32_t version = kFieldKeyVersion;
  std::string salt;
};

// Success, or the message of the first rule broken (length in bytes, an ASCII digit, a symbol).
std::expected<void, std::string> validate_passphrase(std::string_view passphrase);

// 44 characters: base64 of 32 random bytes; empty when the random source fails.
std::string generate_salt();

// A new stored hash with a fresh salt; empty when the random source or the derivation fails.
std::string make_passphrase_hash(std::string_view passphrase);

struct PassphraseHashParts {
  std::string salt;
  std::string hash;
};
// The two parts of a stored hash; absent unless splitting at every ':' gives exactly two.
std::optional<PassphraseHashParts> split_passphrase_hash(std::string_view stored);
std::optional<std::string> extract_salt(std::string_view stored);

// Compares the derived 32 bytes with the stored ones in constant time.
bool verify_passphrase_hash(std::string_view passphrase, std::string_view salt_text, std::string_view hash_text);

// A form 2 with a fresh salt; absent when the random source fails.
std::optional<FieldKeyForm> new_field_key_form();

// The data key of that form; absent when the salt does not decode or the version is not one of
// the two.
std::optional<DataKey> derive_field_key(std::string_view passphrase, const FieldKeyForm& form);

// Checks a passphrase against a stored hash; on a match, the data key it gives under `form`.
// Changes nothing. The two derivations run on two threads when a second one can be started.
std::optional<DataKey> key_for_passphrase(std::string_view passphrase, std::string_view stored_hash,
                                          const FieldKeyForm& form);

}  // namespace brindlemar
