/*
 * Checks and decodes UTF-8 one sequence at a time. The validator skips ASCII in blocks of eight
 * and leaves the rest to the sequence check, whose nonzero length the code point decoder takes as
 * given.
 */
#include "models/utf8.h"

#include <cstdint>
#include <cstring>

namespace brindlemar {

std::size_t utf8_sequence_length(std::string_view text, std::size_t pos) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const unsigned char c = s[pos];
  if (c < 0x80) return 1;
  std::size_t len;
  std::uint32_t cp;
  if ((c & 0xE0) == 0xC0) {
    len = 2;
    cp = c & 0x1F;
  } else if ((c & 0xF0) == 0xE0) {
    len = 3;
    cp = c & 0x0F;
  } else if ((c & 0xF8) == 0xF0) {
    len = 4;
    cp = c & 0x07;
  } else return 0;
  // Must come before the loop, which reads all len bytes.
  if (pos + len > text.size()) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    if ((s[pos + k] & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (s[pos + k] & 0x3F);
  }
  // The smallest code point for each length, indexed by len: C0 80 decodes to 0, below 0x80, and
  // is refused as overlong.
  static constexpr std::uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

std::uint32_t utf8_code_point(std::string_view text, std::size_t pos, std::size_t len) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data() + pos);
  if (len == 1) return s[0];
  // Keeps the lead byte's payload bits: for len 3 the mask is 0xFF >> 4, or 0x0F.
  std::uint32_t cp = s[0] & (0xFF >> (len + 1));
  for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (s[k] & 0x3F);
  return cp;
}

bool is_valid_utf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    // Runs of ASCII, the most of most texts, eight bytes at a time.
    while (i + 8 <= text.size()) {
      std::uint64_t word;
      std::memcpy(&word, text.data() + i, 8);
      // A set top bit marks a non-ASCII byte, whatever the byte order of the word.
      if (word & 0x8080808080808080ULL) break;
      i += 8;
    }
    if (i == text.size()) break;
    const std::size_t len = utf8_sequence_length(text, i);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

}  // namespace brindlemar
