/*
 * Converts the key between raw bytes and hexadecimal text, and clears the bytes a holder leaves
 * behind. Both factories fill a local key, so a decode that fails partway has its bytes wiped when
 * that local is destroyed.
 */
#include "encryption/data_key.h"

#include "crypto/hex.h"

namespace brindlemar {

std::optional<DataKey> DataKey::from_hex(std::string_view text) {
  DataKey key;
  if (!hex_decode_into(text, key.bytes_)) return std::nullopt;
  return key;
}

DataKey DataKey::from_bytes(std::span<const std::uint8_t, kBytes> bytes) {
  DataKey key;
  std::copy(bytes.begin(), bytes.end(), key.bytes_.begin());
  return key;
}

DataKey::DataKey(DataKey&& other) noexcept : bytes_(other.bytes_) {
  wipe_bytes(other.bytes_.data(), other.bytes_.size());
}

DataKey& DataKey::operator=(const DataKey& other) {
  bytes_ = other.bytes_;
  return *this;
}

DataKey& DataKey::operator=(DataKey&& other) noexcept {
  // Without this check, assigning a key to itself would wipe it.
  if (this != &other) {
    bytes_ = other.bytes_;
    wipe_bytes(other.bytes_.data(), other.bytes_.size());
  }
  return *this;
}

DataKey::~DataKey() { wipe_bytes(bytes_.data(), bytes_.size()); }

SecretText DataKey::hex() const {
  static constexpr char kDigits[] = "0123456789abcdef";
  // Built in place at its final size: a text that grows leaves its earlier buffers behind.
  std::string text(kBytes * 2, '\0');
  for (std::size_t i = 0; i < kBytes; ++i) {
    // High half first: the byte 0xA3 becomes "a3", and 32 bytes fill all 64 places.
    text[2 * i] = kDigits[bytes_[i] >> 4];
    text[2 * i + 1] = kDigits[bytes_[i] & 0x0f];
  }
  return SecretText::take(text);
}

bool DataKey::same_as(const DataKey& other) const { return constant_time_equal(bytes_, other.bytes_); }

}  // namespace brindlemar
