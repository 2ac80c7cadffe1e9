// The program's one base64 codec: the standard alphabet with '=' padding.
//
// Decoding is strict: only A-Z a-z 0-9 + /, a length that is a multiple of 4, canonical padding
// (at most two '=' and only at the end), zero trailing bits in the last data character, and no
// white space or line breaks. Any other text does not decode. Stateless; safe on any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brindlemar {

std::string base64_encode(std::span<const std::uint8_t> bytes);
std::string base64_encode(std::string_view bytes);

std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text);

// Decodes into `out` (resized to the decoded length, its storage kept for the next text);
// false, with `out` emptied, for a text that does not decode.
bool base64_decode_into(std::string_view text, std::vector<std::uint8_t>& out);

// The decoded length of a text that decodes, without keeping the bytes.
std::optional<std::size_t> base64_decoded_size(std::string_view text);

}  // namespace brindlemar
