#include "encryption/passphrase.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <array>
#include <future>
#include <system_error>

#include "crypto/base64.h"
#include "crypto/crypto.h"

namespace brindlemar {

namespace {

constexpr std::size_t kSaltBytes = 32;
constexpr std::size_t kDerivedBytes = 32;

bool is_alphanumeric(UChar32 c) {
  if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
  const auto category = u_charType(c);
  return category == U_DECIMAL_DIGIT_NUMBER || category == U_LETTER_NUMBER || category == U_OTHER_NUMBER;
}

bool has_symbol(std::string_view text) {
  const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t i = 0;
  while (i < length) {
    UChar32 c = 0;
    // NOLINTNEXTLINE(bugprone-inc-dec-in-conditions): ICU's macro steps i inside its own conditions.
    U8_NEXT(s, i, length, c);
    if (c < 0 || !is_alphanumeric(c)) return true;  // an undecodable byte is no letter or digit
  }
  return false;
}

}  // namespace

std::expected<void, std::string> validate_passphrase(std::string_view passphrase) {
  if (passphrase.size() < 8) return std::unexpected(std::string("Passphrase must be at least 8 characters"));
  if (passphrase.find_first_of("0123456789") == std::string_view::npos)
    return std::unexpected(std::string("Passphrase must include at least one number"));
  if (passphrase.size() > INT32_MAX || !has_symbol(passphrase))
    return std::unexpected(std::string("Passphrase must include at least one symbol (!@#$%^&*...)"));
  return {};
}

std::string generate_salt() {
  std::array<std::uint8_t, kSaltBytes> salt{};
  if (!random_bytes(salt)) return {};
  return base64_encode(salt);
}

std::string make_passphrase_hash(std::string_view passphrase) {
  const std::string salt_text = generate_salt();
  auto salt = base64_decode(salt_text);
  if (salt_text.empty() || !salt) return {};
  std::array<std::uint8_t, kDerivedBytes> derived{};
  if (!pbkdf2_hmac_sha256(passphrase, *salt, kPassphraseHashIterations, derived)) return {};
  std::string stored = salt_text + ":" + base64_encode(derived);
  wipe_bytes(derived.data(), derived.size());
  return stored;
}

std::optional<PassphraseHashParts> split_passphrase_hash(std::string_view stored) {
  const auto colon = stored.find(':');
  if (colon == std::string_view::npos || stored.find(':', colon + 1) != std::string_view::npos) return std::nullopt;
  return PassphraseHashParts{std::string(stored.substr(0, colon)), std::string(stored.substr(colon + 1))};
}

std::optional<std::string> extract_salt(std::string_view stored) {
  auto parts = split_passphrase_hash(stored);
  if (!parts) return std::nullopt;
  return std::move(parts->salt);
}

bool verify_passphrase_hash(std::string_view passphrase, std::string_view salt_text, std::string_view hash_text) {
  auto salt = base64_decode(salt_text);
  if (!salt) return false;
  std::array<std::uint8_t, kDerivedBytes> derived{};
  if (!pbkdf2_hmac_sha256(passphrase, *salt, kPassphraseHashIterations, derived)) return false;
  // Compare the bytes, not their texts, so the comparison time says nothing about the hash.
  auto expected = base64_decode(hash_text);
  const bool match = expected && constant_time_equal(derived, *expected);
  wipe_bytes(derived.data(), derived.size());
  return match;
}

std::optional<FieldKeyForm> new_field_key_form() {
  std::string salt = generate_salt();
  if (salt.empty()) return std::nullopt;
  return FieldKeyForm{kFieldKeyVersion, std::move(salt)};
}

std::optional<DataKey> derive_field_key(std::string_view passphrase, const FieldKeyForm& form) {
  std::uint32_t iterations = 0;
  if (form.version == kFieldKeyVersion) iterations = kFieldKeyIterations;
  else if (form.version == kLegacyFieldKeyVersion) iterations = kLegacyDataKeyIterations;
  else return std::nullopt;
  auto salt = base64_decode(form.salt);
  if (!salt || salt->empty()) return std::nullopt;
  // Written straight into its holder: no temporary copy of the key is left on this thread's stack.
  std::optional<DataKey> key(std::in_place);
  if (!pbkdf2_hmac_sha256(passphrase, *salt, iterations, key->fill())) return std::nullopt;
  return key;
}

std::optional<DataKey> key_for_passphrase(std::string_view passphrase, std::string_view stored_hash,
                                          const FieldKeyForm& form) {
  auto parts = split_passphrase_hash(stored_hash);
  if (!parts) return std::nullopt;
  // The check and the key are independent derivations of equal cost: side by side, a right
  // passphrase costs one of them in time. Without a second thread they run one after the other.
  // The thread's stack is the library's and outlives it in a cache; what the derivation leaves
  // there is wiped by OpenSSL and by the key's holder, and the executables bind every symbol at
  // load, so the dynamic linker never saves the thread's registers on that stack.
  std::future<std::optional<DataKey>> derived;
  try {
    derived = std::async(std::launch::async, [passphrase, &form] { return derive_field_key(passphrase, form); });
  } catch (const std::system_error&) {
  }
  const bool match = verify_passphrase_hash(passphrase, parts->salt, parts->hash);
  std::optional<DataKey> key = derived.valid() ? derived.get()
                               : match         ? derive_field_key(passphrase, form)
                                               : std::nullopt;
  if (!match) return std::nullopt;
  return key;
}

}  // namespace brindlemar
