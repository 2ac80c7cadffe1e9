/*
 * Makes recovery codes and reduces typed ones to the same digest. A new code is drawn from random
 * bytes, stripped of its hyphens and hashed; a typed code is first trimmed and upper-cased. Both
 * give equal digests because the alphabet holds just upper-case ASCII letters and digits, which
 * normalizing leaves unchanged.
 */
#include "encryption/recovery_codes.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <array>
#include <cstdint>

#include "crypto/crypto.h"
#include "crypto/hex.h"

namespace brindlemar {

namespace {

constexpr std::size_t kGroups = 3;
constexpr std::size_t kGroupLength = 4;

std::string digest_hex(std::string_view text) {
  const auto digest = sha256(as_bytes(text));
  return hex_encode(digest);
}

// A code's UTF-16 copy, overwritten before ICU frees it.
void wipe_unicode(icu::UnicodeString& text) {
  // Capacity, not length, so bytes behind the current text are overwritten too. A successful
  // getBuffer must be paired with releaseBuffer, and the 0 leaves the string empty.
  const std::int32_t capacity = text.getCapacity();
  if (char16_t* buffer = text.getBuffer(capacity)) {
    wipe_bytes(buffer, static_cast<std::size_t>(capacity) * sizeof(char16_t));
    text.releaseBuffer(0);
  }
}

// Unicode white space in the sense of the White_Space property.
bool is_trimmed_white_space(UChar32 c) { return u_hasBinaryProperty(c, UCHAR_WHITE_SPACE) != 0; }

}  // namespace

std::optional<std::vector<GeneratedRecoveryCode>> generate_recovery_codes() {
  static_assert(kRecoveryCodeAlphabet.size() == 32);
  std::vector<GeneratedRecoveryCode> codes;
  codes.reserve(kRecoveryCodeCount);
  for (std::size_t n = 0; n < kRecoveryCodeCount; ++n) {
    std::array<std::uint8_t, kGroups * kGroupLength * 4> random{};
    if (!random_bytes(random)) return std::nullopt;
    std::string code;
    // Room for the full 14 characters up front, 12 from the alphabet and 2 hyphens, so appending
    // does not leave a partial code behind in a freed buffer.
    code.reserve(kRecoveryCodeLength);
    for (std::size_t i = 0; i < kGroups * kGroupLength; ++i) {
      if (i > 0 && i % kGroupLength == 0) code += '-';
      // One fresh 32-bit value a character; its low five bits pick the character.
      const std::uint32_t r =
          static_cast<std::uint32_t>(random[4 * i]) | static_cast<std::uint32_t>(random[4 * i + 1]) << 8 |
          static_cast<std::uint32_t>(random[4 * i + 2]) << 16 | static_cast<std::uint32_t>(random[4 * i + 3]) << 24;
      // 32 divides 2^32, so the remainder favours no character. Bytes 33, 0, 0, 0 give r = 33 and
      // index 1, which is "B".
      code += kRecoveryCodeAlphabet[r % 32];
    }
    wipe_bytes(random.data(), random.size());
    std::string bare = strip_hyphens(code);
    std::string digest = digest_hex(bare);
    wipe_text(bare);
    codes.emplace_back(code, std::move(digest));
    wipe_text(code);
  }
  return codes;
}

std::string strip_hyphens(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (c != '-') out += c;
  return out;
}

std::string normalize_recovery_code(std::string_view text) {
  // Beyond ICU's length range; such a text is no code in any form.
  if (text.size() > INT32_MAX) return std::string(text);
  icu::UnicodeString unicode =
      icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
  std::int32_t start = 0;
  std::int32_t end = unicode.length();
  while (start < end && is_trimmed_white_space(unicode.char32At(start))) start = unicode.moveIndex32(start, 1);
  // end is one past the last character kept, so the code point before it is tested. Whole code
  // points are stepped over, which keeps surrogate pairs together; a text of white space alone
  // ends up empty.
  while (end > start) {
    const std::int32_t previous = unicode.moveIndex32(end, -1);
    if (!is_trimmed_white_space(unicode.char32At(previous))) break;
    end = previous;
  }
  icu::UnicodeString trimmed(unicode, start, end - start);
  // The root locale: full case mapping ("ß" becomes "SS") without any language's special rules.
  wipe_unicode(unicode);
  trimmed.toUpper(icu::Locale::getRoot());
  std::string utf8;
  // One UTF-16 unit needs at most three UTF-8 bytes, and a surrogate pair needs four for its two
  // units.
  utf8.reserve(static_cast<std::size_t>(trimmed.length()) * 3);
  trimmed.toUTF8String(utf8);
  wipe_unicode(trimmed);
  std::string normal = strip_hyphens(utf8);
  wipe_text(utf8);
  return normal;
}

// " abcd-efgh-jkmn " is hashed as "ABCDEFGHJKMN", so case, hyphens and outer spaces do not change
// the digest.
std::string hash_recovery_code(std::string_view text) {
  std::string normal = normalize_recovery_code(text);
  std::string digest = digest_hex(normal);
  wipe_text(normal);
  return digest;
}

}  // namespace brindlemar
