/*
 * Wraps libcrypto for random bytes, key derivation, AES-256-GCM, hashing, comparison and wiping.
 * The one-shot seal and open functions build a temporary AesGcmContext, so all GCM work runs
 * through that class. It keeps the key and creates an OpenSSL context per direction at first use;
 * each message then sets only a new nonce. Sizes are checked against INT_MAX before they are
 * narrowed to the int lengths that OpenSSL takes.
 */
#include "crypto/crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <climits>
#include <memory>
#include <utility>

namespace brindlemar {

namespace {

// Fetched once and kept for the life of the process: an implicit fetch at every initialisation
// costs more than sealing a short value.
const EVP_CIPHER* aes_256_gcm() {
  // A function-local static is initialised once even when several threads arrive together. The
  // fetched cipher is deliberately never freed, and EVP_aes_256_gcm stands in if the fetch fails.
  static const EVP_CIPHER* cipher = [] {
    const EVP_CIPHER* fetched = EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr);
    return fetched != nullptr ? fetched : EVP_aes_256_gcm();
  }();
  return cipher;
}

// A context initialised with the key, ready for a nonce per message.
EVP_CIPHER_CTX* keyed_context(const AesKey& key, bool encrypt) {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  if (ctx == nullptr) return nullptr;
  // The nonce argument is null: this call sets cipher and key only, and seal or open_into supplies
  // the nonce later.
  const int ok = encrypt ? EVP_EncryptInit_ex(ctx, aes_256_gcm(), nullptr, key.data(), nullptr)
                         : EVP_DecryptInit_ex(ctx, aes_256_gcm(), nullptr, key.data(), nullptr);
  // The context is freed on this path because the caller gets only a null pointer and could not
  // release it.
  if (ok != 1 || EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, 12, nullptr) != 1) {
    EVP_CIPHER_CTX_free(ctx);
    return nullptr;
  }
  return ctx;
}
}  // namespace

bool random_bytes(std::span<std::uint8_t> out) {
  if (out.size() > INT_MAX) return false;
  return RAND_bytes(out.data(), static_cast<int>(out.size())) == 1;
}

bool pbkdf2_hmac_sha256(std::string_view passphrase, std::span<const std::uint8_t> salt, std::uint32_t iterations,
                        std::span<std::uint8_t> out) {
  // Zero iterations are refused here along with sizes that would not fit an int.
  if (passphrase.size() > INT_MAX || salt.size() > INT_MAX || out.size() > INT_MAX || iterations == 0 ||
      iterations > INT_MAX)
    return false;
  return PKCS5_PBKDF2_HMAC(passphrase.data(), static_cast<int>(passphrase.size()), salt.data(),
                           static_cast<int>(salt.size()), static_cast<int>(iterations), EVP_sha256(),
                           static_cast<int>(out.size()), out.data()) == 1;
}

std::optional<std::vector<std::uint8_t>> aes256gcm_seal(const AesKey& key, const GcmNonce& nonce,
                                                        std::span<const std::uint8_t> plain,
                                                        std::span<const std::uint8_t> aad) {
  // create only copies the key and cannot fail; a context that OpenSSL will not set up shows as a
  // false seal. The temporary's destructor wipes its key copy.
  auto context = AesGcmContext::create(key);
  std::vector<std::uint8_t> out;
  if (!context.seal(nonce, plain, out, aad)) return std::nullopt;
  return out;
}

std::optional<std::vector<std::uint8_t>> aes256gcm_open(const AesKey& key, const GcmNonce& nonce,
                                                        std::span<const std::uint8_t> sealed,
                                                        std::span<const std::uint8_t> aad) {
  return AesGcmContext::create(key).open(nonce, sealed, aad);
}

AesGcmContext AesGcmContext::create(const AesKey& key) {
  AesGcmContext context;
  context.key_ = key;
  return context;
}

// The source is left with null contexts and a wiped key, so its destructor frees nothing that now
// belongs to this object.
AesGcmContext::AesGcmContext(AesGcmContext&& other) noexcept
    : key_(other.key_),
      encrypt_(std::exchange(other.encrypt_, nullptr)),
      decrypt_(std::exchange(other.decrypt_, nullptr)) {
  wipe_bytes(other.key_.data(), other.key_.size());
}

AesGcmContext& AesGcmContext::operator=(AesGcmContext&& other) noexcept {
  // Without this test a self-move would release the contexts and wipe the key before copying it.
  // For a different source, release first drops what this object held.
  if (this != &other) {
    release();
    key_ = other.key_;
    wipe_bytes(other.key_.data(), other.key_.size());
    encrypt_ = std::exchange(other.encrypt_, nullptr);
    decrypt_ = std::exchange(other.decrypt_, nullptr);
  }
  return *this;
}

AesGcmContext::~AesGcmContext() { release(); }

// Freeing a context cleanses its key schedule.
void AesGcmContext::release() {
  // EVP_CIPHER_CTX_free accepts null, so a direction that was never used needs no check. The key
  // is wiped as well, which leaves the object unusable until a new key is moved in.
  EVP_CIPHER_CTX_free(encrypt_);
  EVP_CIPHER_CTX_free(decrypt_);
  encrypt_ = decrypt_ = nullptr;
  wipe_bytes(key_.data(), key_.size());
}

bool AesGcmContext::seal(const GcmNonce& nonce, std::span<const std::uint8_t> plain, std::vector<std::uint8_t>& out,
                         std::span<const std::uint8_t> aad) {
  // The margin of 32 leaves room for the 16-byte tag behind the ciphertext.
  if (plain.size() > INT_MAX - 32 || aad.size() > INT_MAX) return false;
  if (encrypt_ == nullptr) encrypt_ = keyed_context(key_, true);
  if (encrypt_ == nullptr) return false;
  // Passing null for cipher and key keeps the key schedule and changes only the nonce. The caller
  // must give a fresh nonce for each message under one key, as GCM loses its protection when one
  // repeats; nothing here checks that.
  if (EVP_EncryptInit_ex(encrypt_, nullptr, nullptr, nullptr, nonce.data()) != 1) return false;
  int len = 0;
  // A null output buffer tells OpenSSL that these bytes are additional data: authenticated but not
  // encrypted. They have to go in before the plain text.
  if (!aad.empty() && EVP_EncryptUpdate(encrypt_, nullptr, &len, aad.data(), static_cast<int>(aad.size())) != 1)
    return false;
  // Appends behind what the caller already has: with 5 bytes in out and 10 plain bytes, the result
  // is 31 bytes, ciphertext from offset 5 and tag from offset 15.
  const std::size_t start = out.size();
  out.resize(start + plain.size() + kGcmTagBytes);
  int written = 0;
  if (!plain.empty()) {
    if (EVP_EncryptUpdate(encrypt_, out.data() + start, &len, plain.data(), static_cast<int>(plain.size())) != 1)
      return false;
    written = len;
  }
  if (EVP_EncryptFinal_ex(encrypt_, out.data() + start + written, &len) != 1) return false;
  written += len;
  if (static_cast<std::size_t>(written) != plain.size()) return false;
  // The tag exists only after the final call, hence the order.
  return EVP_CIPHER_CTX_ctrl(encrypt_, EVP_CTRL_GCM_GET_TAG, static_cast<int>(kGcmTagBytes),
                             out.data() + start + written) == 1;
}

std::optional<std::vector<std::uint8_t>> AesGcmContext::open(const GcmNonce& nonce,
                                                             std::span<const std::uint8_t> sealed,
                                                             std::span<const std::uint8_t> aad) {
  // Guards the subtraction below, which would wrap for a shorter input. Exactly 16 bytes is a
  // valid length and stands for an empty message.
  if (sealed.size() < kGcmTagBytes) return std::nullopt;
  std::vector<std::uint8_t> out(sealed.size() - kGcmTagBytes);
  if (!open_into(nonce, sealed, out, aad)) return std::nullopt;
  return out;
}

bool AesGcmContext::open_into(const GcmNonce& nonce, std::span<const std::uint8_t> sealed, std::span<std::uint8_t> out,
                              std::span<const std::uint8_t> aad) {
  if (sealed.size() < kGcmTagBytes || sealed.size() > INT_MAX || aad.size() > INT_MAX) return false;
  const std::size_t n = sealed.size() - kGcmTagBytes;
  // The size must match exactly: 26 sealed bytes need an output of 10.
  if (out.size() != n) return false;
  if (decrypt_ == nullptr) decrypt_ = keyed_context(key_, false);
  if (decrypt_ == nullptr) return false;
  if (EVP_DecryptInit_ex(decrypt_, nullptr, nullptr, nullptr, nonce.data()) != 1) return false;
  int len = 0;
  if (!aad.empty() && EVP_DecryptUpdate(decrypt_, nullptr, &len, aad.data(), static_cast<int>(aad.size())) != 1)
    return false;
  // The update writes plain bytes before the tag has been verified, so out must not be used until
  // this method returns true.
  if (n > 0 && (EVP_DecryptUpdate(decrypt_, out.data(), &len, sealed.data(), static_cast<int>(n)) != 1 ||
                static_cast<std::size_t>(len) != n)) {
    wipe_bytes(out.data(), out.size());
    return false;
  }
  // GCM writes nothing at the end: every byte came from the update. The tag buffer is not
  // modified by OpenSSL despite the non-const parameter.
  unsigned char final_block[16];
  // The expected tag is set before the final call, which does the comparison and fails on a
  // mismatch; the bytes already decrypted are then wiped.
  if (EVP_CIPHER_CTX_ctrl(decrypt_, EVP_CTRL_GCM_SET_TAG, static_cast<int>(kGcmTagBytes),
                          const_cast<std::uint8_t*>(sealed.data() + n)) != 1 ||
      EVP_DecryptFinal_ex(decrypt_, final_block, &len) != 1 || len != 0) {
    wipe_bytes(out.data(), out.size());
    return false;
  }
  return true;
}

std::array<std::uint8_t, 32> sha256(std::span<const std::uint8_t> data) {
  std::array<std::uint8_t, 32> out{};
  unsigned int len = 0;
  EVP_Digest(data.data(), data.size(), out.data(), &len, EVP_sha256(), nullptr);
  return out;
}

bool constant_time_equal(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  // CRYPTO_memcmp compares one common length, so unequal sizes are settled first. For equal sizes
  // the time does not depend on where the bytes differ.
  if (a.size() != b.size()) return false;
  return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

void wipe_bytes(void* data, std::size_t size) {
  // OPENSSL_cleanse is used because a compiler may drop a plain memset on memory that is not read
  // again.
  if (data != nullptr && size > 0) OPENSSL_cleanse(data, size);
}

}  // namespace brindlemar
