// The data key as the process holds it: its 32 bytes, from the derivation to the cipher, wiped
// whenever a holder is replaced, moved from or destroyed. Its hexadecimal text exists only for
// the stored forms that are written as text (the protected `db_encryption_key` row) and is wiped
// in turn. Copying is explicit in the sense that every copy is itself a wiping holder.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "crypto/crypto.h"
#include "encryption/secret_text.h"

namespace brindlemar {

class DataKey {
 public:
  static constexpr std::size_t kBytes = 32;

  // Absent unless the text is exactly 64 hexadecimal digits (either case).
  static std::optional<DataKey> from_hex(std::string_view text);
  // The first 32 bytes of `bytes`, which must hold at least that many.
  static DataKey from_bytes(std::span<const std::uint8_t, kBytes> bytes);
  // All zero until filled through `fill` (a derivation writes its output there directly).
  DataKey() = default;

  DataKey(const DataKey& other) = default;
  DataKey(DataKey&& other) noexcept;
  DataKey& operator=(const DataKey& other);
  DataKey& operator=(DataKey&& other) noexcept;
  ~DataKey();

  const AesKey& bytes() const { return bytes_; }
  std::span<std::uint8_t, kBytes> fill() { return bytes_; }
  // The lower-case hexadecimal text, for a stored form only.
  SecretText hex() const;
  // Compared in constant time.
  bool same_as(const DataKey& other) const;

 private:
  AesKey bytes_{};
};

}  // namespace brindlemar
