// Encryption of one personal value at rest, under the data key held in the process.
//
// Stored form (`EncryptedField`): standard padded base64 of a 12-byte random nonce, the
// AES-256-GCM ciphertext of the value's UTF-8 bytes and the 16-byte tag, no associated data.
// The data key is held as its 32 bytes (`DataKey`). The text forms below take its 64-character
// hexadecimal text (either case); a text that does not decode to 32 bytes gives no cipher, and
// every operation under it yields nothing.
//
// The lenient wrappers never fail: `encrypt_or_keep` stores a value as entered when no usable
// key is loaded, `decrypt_if_encrypted` returns any value that does not decrypt as stored.
// Thread-safe: the loaded key is copied under the lock state's mutex and the cipher work runs
// after it is released.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "crypto/crypto.h"
#include "encryption/encryption_state.h"

namespace brindlemar {

struct EncryptedField {
  static constexpr std::size_t kNonceBytes = 12;
  static constexpr std::size_t kTagBytes = 16;
  // A stored text that decodes to fewer bytes than this cannot be an encrypted value.
  static constexpr std::size_t kMinDecodedBytes = kNonceBytes + kTagBytes;
};

// True when the text decodes as strict base64 to at least 28 bytes. Says nothing about the key.
bool looks_encrypted(std::string_view text);

// A stored form decoded once (nonce, ciphertext and tag: nothing secret), so that one value can
// be tried under more than one key without decoding it again. Its storage is kept from value to
// value.
class StoredField {
 public:
  // False, holding nothing, when the text is no stored form: what `looks_encrypted` refuses.
  bool decode(std::string_view stored);
  std::span<const std::uint8_t> bytes() const { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

// The stored form under one key for a whole operation (a pass over a table, a listing): the key
// is decoded and its cipher set up once, and nonces are drawn from the random source in batches
// (each still random and used once). Not shared between threads.
class FieldCipher {
 public:
  static FieldCipher from_key(const DataKey& key);
  // Absent when the key text is not 64 hexadecimal characters.
  static std::optional<FieldCipher> from_key_text(std::string_view key_text);
  // Under the key loaded in the process; absent when none is loaded.
  static std::optional<FieldCipher> loaded();

  std::optional<std::string> seal(std::string_view plain);
  // Absent when the text is no stored form or does not decrypt to UTF-8 under this key.
  std::optional<std::string> open(std::string_view stored);
  std::optional<std::string> open(const StoredField& field);
  // Whether `open` would answer a text: the plain text goes through a buffer kept for the next
  // value and wiped after each, so a value that is only checked costs no allocation.
  bool reads(const StoredField& field);

 private:
  explicit FieldCipher(AesGcmContext context) : context_(std::move(context)) {}
  bool next_nonce(GcmNonce& nonce);

  AesGcmContext context_;
  std::array<std::uint8_t, std::size_t{12} * 64> nonces_{};
  std::size_t next_ = sizeof(nonces_);
  std::vector<std::uint8_t> sealed_;  // the bytes of the last value sealed
  std::vector<std::uint8_t> plain_;   // wiped after each check
};

// Under an explicitly given key (a backup's key, re-encryption, migration).
std::optional<std::string> encrypt_with_key(const DataKey& key, std::string_view plain);
std::optional<std::string> decrypt_with_key(const DataKey& key, std::string_view stored);
std::optional<std::string> encrypt_with_key(std::string_view key_text, std::string_view plain);
std::optional<std::string> decrypt_with_key(std::string_view key_text, std::string_view stored);

// Under the data key loaded in the process; absent when none is loaded or it is unusable.
std::optional<std::string> encrypt_field(std::string_view plain);
std::optional<std::string> decrypt_field(std::string_view stored);

// The plain text of a value that decrypts under the loaded key; any other text unchanged.
std::string decrypt_if_encrypted(std::string_view stored);
// The encrypted form when a usable key is loaded; otherwise the text as entered.
std::string encrypt_or_keep(std::string_view plain);

// A personal value on its way into the database: encrypted under the loaded key; as entered while
// no passphrase exists (`passphrase_stored` false: the first unlock encrypts it); refused when a
// passphrase exists and no usable key is loaded, so nothing typed then is stored in the clear. An
// empty text holds nothing and is kept as it is.
inline constexpr const char* kNoKeyForPersonalValueText =
    "Personal details cannot be saved until the app is unlocked with its passphrase";
std::expected<std::string, std::string> seal_personal_value(std::string_view plain, bool passphrase_stored);

// `has_encryption_key()` (declared in encryption_state.h): whether values written now are
// encrypted, i.e. whether a data key is loaded.

}  // namespace brindlemar
