/*
 * Turns personal values into their stored text and back: nonce, AES-GCM and base64 on the way in,
 * the reverse plus a UTF-8 check on the way out. The free functions set up a cipher context per
 * call from a given or the loaded key, while FieldCipher keeps one context and its buffers for
 * many values. Stored text is decoded by StoredField first, and the length it checks there is what
 * the later slicing relies on. A failure comes back as an absent value until the wrappers at the
 * end turn it into the text itself or a message.
 */
#include "encryption/field_encryption.h"

#include <algorithm>

#include "crypto/base64.h"
#include "crypto/crypto.h"
#include "models/utf8.h"

namespace brindlemar {

namespace {

std::optional<std::string> encrypt_bytes(const AesKey& key, std::string_view plain) {
  auto context = AesGcmContext::create(key);
  GcmNonce nonce{};
  if (!random_bytes(nonce)) return std::nullopt;
  // The blob starts as the nonce and sealing adds ciphertext and tag behind it, the layout
  // open_text_into takes apart.
  std::vector<std::uint8_t> blob(nonce.begin(), nonce.end());
  if (!context.seal(nonce, as_bytes(plain), blob)) return std::nullopt;
  return base64_encode(blob);
}

// Decrypts a decoded stored form into `out` (its length less the nonce and tag) and checks the
// text is UTF-8; `out` is wiped when it is not, or does not open.
bool open_text_into(AesGcmContext& context, std::span<const std::uint8_t> blob, std::span<std::uint8_t> out) {
  GcmNonce nonce{};
  std::copy_n(blob.begin(), nonce.size(), nonce.begin());
  if (!context.open_into(nonce, blob.subspan(nonce.size()), out)) return false;
  if (is_valid_utf8(std::string_view(reinterpret_cast<const char*>(out.data()), out.size()))) return true;
  // The tag has matched by now, so out holds real plain text and must not be left behind on a
  // refusal.
  wipe_bytes(out.data(), out.size());
  return false;
}

// The blob must hold at least 28 bytes, as a successful StoredField::decode ensures; the
// subtraction is unsigned and would wrap below that. A 33-byte blob gives 33 - 12 - 16 = 5 bytes
// of text.
std::size_t plain_size(std::span<const std::uint8_t> blob) {
  return blob.size() - std::tuple_size_v<GcmNonce> - kGcmTagBytes;
}

// The plain text of a decoded stored form under the context's key.
std::optional<std::string> open_decoded(AesGcmContext& context, std::span<const std::uint8_t> blob) {
  // Sized up front so the cipher writes straight into the result, with no second buffer of plain
  // text to wipe.
  std::string text(plain_size(blob), '\0');
  if (!open_text_into(context, blob, std::span(reinterpret_cast<std::uint8_t*>(text.data()), text.size())))
    return std::nullopt;
  return text;
}

std::optional<std::string> open_stored(AesGcmContext& context, std::string_view stored) {
  StoredField field;
  if (!field.decode(stored)) return std::nullopt;
  return open_decoded(context, field.bytes());
}

std::optional<std::string> decrypt_bytes(const AesKey& key, std::string_view stored) {
  auto context = AesGcmContext::create(key);
  return open_stored(context, stored);
}

}  // namespace

FieldCipher FieldCipher::from_key(const DataKey& key) { return FieldCipher(AesGcmContext::create(key.bytes())); }

std::optional<FieldCipher> FieldCipher::from_key_text(std::string_view key_text) {
  auto key = DataKey::from_hex(key_text);
  if (!key) return std::nullopt;
  return from_key(*key);
}

// The cipher is bound to the key as it is at this call; a key loaded later is not picked up.
std::optional<FieldCipher> FieldCipher::loaded() {
  auto key = get_encryption_key();
  if (!key) return std::nullopt;
  return from_key(*key);
}

bool FieldCipher::next_nonce(GcmNonce& nonce) {
  // The buffer holds 768 bytes, 64 nonces of 12. next_ starts at 768, so the first call fills it,
  // and the 65th finds 768 + 12 > 768 and fills it again. If the random source fails, next_ stays
  // at the end and the next call retries instead of handing out old nonces.
  if (next_ + nonce.size() > nonces_.size()) {
    if (!random_bytes(nonces_)) return false;
    next_ = 0;
  }
  std::copy_n(nonces_.begin() + static_cast<std::ptrdiff_t>(next_), nonce.size(), nonce.begin());
  // Moves on before the nonce is used, so a seal that fails still uses it up.
  next_ += nonce.size();
  return true;
}

std::optional<std::string> FieldCipher::seal(std::string_view plain) {
  GcmNonce nonce{};
  if (!next_nonce(nonce)) return std::nullopt;
  sealed_.assign(nonce.begin(), nonce.end());
  if (!context_.seal(nonce, as_bytes(plain), sealed_)) return std::nullopt;
  return base64_encode(sealed_);
}

std::optional<std::string> FieldCipher::open(std::string_view stored) { return open_stored(context_, stored); }

std::optional<std::string> FieldCipher::open(const StoredField& field) { return open_decoded(context_, field.bytes()); }

bool FieldCipher::reads(const StoredField& field) {
  plain_.resize(plain_size(field.bytes()));
  const bool read = open_text_into(context_, field.bytes(), plain_);
  // Wipes after a successful read too; open_text_into wipes only text that is not UTF-8.
  wipe_bytes(plain_.data(), plain_.size());
  return read;
}

bool StoredField::decode(std::string_view stored) {
  if (base64_decode_into(stored, bytes_) && bytes_.size() >= EncryptedField::kMinDecodedBytes) return true;
  // Drops whatever a failed or too short decode left, so a reused object does not show bytes of a
  // refused text. 27 decoded bytes are refused; 28 are an encrypted empty value.
  bytes_.clear();
  return false;
}

// Judges by size alone, so ordinary text can pass: 40 unpadded base64 characters decode to 30
// bytes. Only decrypting settles it.
bool looks_encrypted(std::string_view text) {
  auto size = base64_decoded_size(text);
  return size && *size >= EncryptedField::kMinDecodedBytes;
}

std::optional<std::string> encrypt_with_key(const DataKey& key, std::string_view plain) {
  return encrypt_bytes(key.bytes(), plain);
}

std::optional<std::string> decrypt_with_key(const DataKey& key, std::string_view stored) {
  return decrypt_bytes(key.bytes(), stored);
}

std::optional<std::string> encrypt_with_key(std::string_view key_text, std::string_view plain) {
  auto key = DataKey::from_hex(key_text);
  if (!key) return std::nullopt;
  return encrypt_with_key(*key, plain);
}

std::optional<std::string> decrypt_with_key(std::string_view key_text, std::string_view stored) {
  auto key = DataKey::from_hex(key_text);
  if (!key) return std::nullopt;
  return decrypt_with_key(*key, stored);
}

std::optional<std::string> encrypt_field(std::string_view plain) {
  auto key = get_encryption_key();
  if (!key) return std::nullopt;
  return encrypt_bytes(key->bytes(), plain);
}

std::optional<std::string> decrypt_field(std::string_view stored) {
  auto key = get_encryption_key();
  if (!key) return std::nullopt;
  return decrypt_bytes(key->bytes(), stored);
}

std::string decrypt_if_encrypted(std::string_view stored) {
  // Text that merely looks encrypted fails to decrypt and falls through to be returned as stored;
  // so does a real stored form when no key is loaded.
  if (looks_encrypted(stored))
    if (auto plain = decrypt_field(stored)) return std::move(*plain);
  return std::string(stored);
}

std::expected<std::string, std::string> seal_personal_value(std::string_view plain, bool passphrase_stored) {
  if (auto sealed = encrypt_field(plain)) return std::move(*sealed);
  // Reached only when sealing gave nothing, so passphrase_stored has no say while encryption
  // works.
  if (passphrase_stored && !plain.empty()) return std::unexpected(std::string(kNoKeyForPersonalValueText));
  return std::string(plain);
}

// The result does not tell whether it was encrypted; seal_personal_value is the variant that can
// refuse.
std::string encrypt_or_keep(std::string_view plain) {
  if (auto sealed = encrypt_field(plain)) return std::move(*sealed);
  return std::string(plain);
}

}  // namespace brindlemar
