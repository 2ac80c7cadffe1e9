// The passphrase: its rules, its stored hash and the data key derived from it.
//
// Stored hash (`PassphraseHash`, 89 characters): base64 of a 32-byte random salt, ':', base64 of
// PBKDF2-HMAC-SHA-256(passphrase, salt, 100,000 iterations, 32 bytes). Data key: the lower-case
// hexadecimal text of PBKDF2-HMAC-SHA-256(passphrase, the same salt, 1,000 iterations, 32 bytes).
// The passphrase enters as the exact UTF-8 bytes received. These forms are what stored files and
// backups depend on. Stateless; safe on any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "encryption/secret_text.h"

namespace brindlemar {

inline constexpr std::uint32_t kPassphraseHashIterations = 100'000;
inline constexpr std::uint32_t kDataKeyIterations = 1'000;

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

// The 64-character data key; empty when the salt text does not decode.
SecretText derive_encryption_key(std::string_view passphrase, std::string_view salt_text);

// Checks a passphrase against a stored hash; on a match, the data key it gives. Changes nothing.
std::optional<SecretText> key_for_passphrase(std::string_view passphrase, std::string_view stored_hash);

}  // namespace brindlemar
