// The cryptographic primitives over OpenSSL's libcrypto: random bytes, PBKDF2-HMAC-SHA-256,
// AES-256-GCM with a 96-bit nonce and a 16-byte tag, SHA-256, constant-time comparison and
// wiping. Stateless; safe on any thread. Failures come back as false or absent values.
//
// The crypto layer (src/crypto): the primitives, hex, base64 and the secret protection seam; it
// uses nothing else of the program, so the platform layer's key store can build on it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct evp_cipher_ctx_st;

namespace brindlemar {

using AesKey = std::array<std::uint8_t, 32>;
using GcmNonce = std::array<std::uint8_t, 12>;
inline constexpr std::size_t kGcmTagBytes = 16;

// From the system's cryptographic random source.
bool random_bytes(std::span<std::uint8_t> out);

bool pbkdf2_hmac_sha256(std::string_view passphrase, std::span<const std::uint8_t> salt, std::uint32_t iterations,
                        std::span<std::uint8_t> out);

// ciphertext || tag.
std::optional<std::vector<std::uint8_t>> aes256gcm_seal(const AesKey& key, const GcmNonce& nonce,
                                                        std::span<const std::uint8_t> plain,
                                                        std::span<const std::uint8_t> aad = {});
// Absent when the input is shorter than a tag or the tag does not verify.
std::optional<std::vector<std::uint8_t>> aes256gcm_open(const AesKey& key, const GcmNonce& nonce,
                                                        std::span<const std::uint8_t> sealed,
                                                        std::span<const std::uint8_t> aad = {});

// AES-256-GCM under one key for many messages: the cipher is fetched once per process and the key
// schedule set once per context, so a pass over many values pays its set-up once. A context
// belongs to one thread at a time; its key material is cleansed when it is destroyed.
class AesGcmContext {
 public:
  static AesGcmContext create(const AesKey& key);
  AesGcmContext(AesGcmContext&& other) noexcept;
  AesGcmContext& operator=(AesGcmContext&& other) noexcept;
  AesGcmContext(const AesGcmContext&) = delete;
  AesGcmContext& operator=(const AesGcmContext&) = delete;
  ~AesGcmContext();

  // ciphertext || tag appended to `out`.
  bool seal(const GcmNonce& nonce, std::span<const std::uint8_t> plain, std::vector<std::uint8_t>& out,
            std::span<const std::uint8_t> aad = {});
  // The plain bytes; absent when the input is shorter than a tag or the tag does not verify.
  std::optional<std::vector<std::uint8_t>> open(const GcmNonce& nonce, std::span<const std::uint8_t> sealed,
                                                std::span<const std::uint8_t> aad = {});
  // The same into `out`, which holds the input's length less the tag; false, with `out` wiped,
  // when it does not open.
  bool open_into(const GcmNonce& nonce, std::span<const std::uint8_t> sealed, std::span<std::uint8_t> out,
                 std::span<const std::uint8_t> aad = {});

 private:
  AesGcmContext() = default;
  void release();
  // Each direction's context is made at its first use, from the key kept until then.
  AesKey key_{};
  ::evp_cipher_ctx_st* encrypt_ = nullptr;
  ::evp_cipher_ctx_st* decrypt_ = nullptr;
};

std::array<std::uint8_t, 32> sha256(std::span<const std::uint8_t> data);

bool constant_time_equal(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b);

void wipe_bytes(void* data, std::size_t size);

inline std::span<const std::uint8_t> as_bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace brindlemar
