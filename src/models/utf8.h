// Well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF): the one check
// the program uses for stored text, decrypted text and texts that quote outside input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace brindlemar {

// The length of the well-formed sequence that starts at `pos`, or 0 when there is none.
std::size_t utf8_sequence_length(std::string_view text, std::size_t pos);

bool is_valid_utf8(std::string_view text);
// The code point of the well-formed sequence of `len` bytes at `pos` (see utf8_sequence_length).
std::uint32_t utf8_code_point(std::string_view text, std::size_t pos, std::size_t len);

}  // namespace brindlemar
