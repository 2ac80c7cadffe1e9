// One-time recovery codes: their generation, their normal form and the digest that is stored in
// place of the code.
//
// A code is three groups of four characters joined by "-" (XXXX-XXXX-XXXX), each character from
// a 32-character alphabet without I, O, 0 and 1, so a code carries 60 random bits. The stored
// digest is the lower-case hexadecimal SHA-256 of the normal form: Unicode white space cut from
// both ends, full Unicode upper-case mapping, every "-" removed (white space inside stays).
// Stateless; safe on any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "encryption/secret_text.h"

namespace brindlemar {

inline constexpr std::string_view kRecoveryCodeAlphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
inline constexpr std::size_t kRecoveryCodeCount = 8;
inline constexpr std::size_t kRecoveryCodeLength = 14;

struct GeneratedRecoveryCode {
  std::string code;    // the text shown to the user once; wiped with its holder
  std::string digest;  // what is stored

  GeneratedRecoveryCode(const std::string& code_text, std::string digest_text)
      : code(code_text), digest(std::move(digest_text)) {}
  GeneratedRecoveryCode(const GeneratedRecoveryCode&) = default;
  // A moved-from holder keeps a short code's bytes until its destructor wipes them.
  GeneratedRecoveryCode(GeneratedRecoveryCode&&) = default;
  GeneratedRecoveryCode& operator=(const GeneratedRecoveryCode&) = default;
  GeneratedRecoveryCode& operator=(GeneratedRecoveryCode&&) = default;
  ~GeneratedRecoveryCode() { wipe_text(code); }
};

// Eight fresh codes with their digests; absent when the random source fails.
std::optional<std::vector<GeneratedRecoveryCode>> generate_recovery_codes();

std::string strip_hyphens(std::string_view text);
// Trimmed, upper-cased and without hyphens, as UTF-8. Bytes that are not UTF-8 become U+FFFD.
std::string normalize_recovery_code(std::string_view text);
// 64 lower-case hexadecimal digits.
std::string hash_recovery_code(std::string_view text);

}  // namespace brindlemar
