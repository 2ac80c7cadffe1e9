// Hexadecimal texts of byte strings: lower-case on encoding, either case on decoding.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brindlemar {

std::string hex_encode(std::span<const std::uint8_t> bytes);
// Absent for an odd length or a character that is not a hexadecimal digit.
std::optional<std::vector<std::uint8_t>> hex_decode(std::string_view text);
// Decodes into a fixed buffer; false unless the text is exactly 2 * out.size() hex digits.
bool hex_decode_into(std::string_view text, std::span<std::uint8_t> out);

}  // namespace brindlemar
