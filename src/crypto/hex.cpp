/*
 * Converts bytes to lower-case hex and back, accepting either case when decoding. hex_decode sizes
 * a vector and leaves the digit checks to hex_decode_into, which callers with a fixed buffer can
 * use directly.
 */
#include "crypto/hex.h"

namespace brindlemar {

namespace {
int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

std::string hex_encode(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 0x0f]);
  }
  return out;
}

std::optional<std::vector<std::uint8_t>> hex_decode(std::string_view text) {
  // An odd length is refused before the division would round it down.
  if (text.size() % 2 != 0) return std::nullopt;
  std::vector<std::uint8_t> out(text.size() / 2);
  if (!hex_decode_into(text, out)) return std::nullopt;
  return out;
}

bool hex_decode_into(std::string_view text, std::span<std::uint8_t> out) {
  // This check also keeps the reads at 2 * i and 2 * i + 1 inside the text.
  if (text.size() != out.size() * 2) return false;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const int hi = digit_value(text[2 * i]);
    const int lo = digit_value(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    // For "3F", hi is 3 and lo is 15, which gives 63. Bytes written before a bad digit stay in
    // out.
    out[i] = static_cast<std::uint8_t>((hi << 4) | lo);
  }
  return true;
}

}  // namespace brindlemar
