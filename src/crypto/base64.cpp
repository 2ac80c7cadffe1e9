#include "crypto/base64.h"

#include <array>

namespace brindlemar {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Each character's value, or -1 outside the alphabet.
constexpr std::array<std::int16_t, 256> make_reverse() {
  std::array<std::int16_t, 256> table{};
  for (auto& v : table) v = -1;
  for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int16_t>(i);
  return table;
}
constexpr auto kReverse = make_reverse();

// The length a text's groups decode to: three bytes a group, less one for each '=' at its end.
std::size_t padding_of(std::string_view text) {
  if (text.empty() || text.back() != '=') return 0;
  return text[text.size() - 2] == '=' ? 2 : 1;
}

// Checks a text a group at a time and, when `to` is given, writes its bytes there (room for the
// decoded length); false when the text is not canonical. A character outside the alphabet (the
// padding included) reads as negative, so one test checks a whole group.
bool decode_groups(std::string_view text, std::uint8_t* to) {
  if (text.size() % 4 != 0) return false;
  if (text.empty()) return true;
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t pad = padding_of(text);
  const std::size_t whole = text.size() / 4 - (pad == 0 ? 0 : 1);
  for (std::size_t g = 0; g < whole; ++g, in += 4) {
    const int a = kReverse[in[0]], b = kReverse[in[1]], c = kReverse[in[2]], d = kReverse[in[3]];
    if ((a | b | c | d) < 0) return false;
    if (to == nullptr) continue;
    const auto n = (static_cast<std::uint32_t>(a) << 18) | (static_cast<std::uint32_t>(b) << 12) |
                   (static_cast<std::uint32_t>(c) << 6) | static_cast<std::uint32_t>(d);
    *to++ = static_cast<std::uint8_t>(n >> 16);
    *to++ = static_cast<std::uint8_t>(n >> 8);
    *to++ = static_cast<std::uint8_t>(n);
  }
  if (pad == 0) return true;
  // The last group: two or three characters, then padding, and no bits that no byte carries.
  const int a = kReverse[in[0]], b = kReverse[in[1]], c = pad == 1 ? kReverse[in[2]] : 0;
  if ((a | b | c) < 0 || (pad == 2 && (b & 0x0f) != 0) || (pad == 1 && (c & 0x03) != 0)) return false;
  if (to == nullptr) return true;
  const auto n = (static_cast<std::uint32_t>(a) << 18) | (static_cast<std::uint32_t>(b) << 12) |
                 (static_cast<std::uint32_t>(c) << 6);
  to[0] = static_cast<std::uint8_t>(n >> 16);
  if (pad == 1) to[1] = static_cast<std::uint8_t>(n >> 8);
  return true;
}

std::size_t decoded_length(std::string_view text) { return text.size() / 4 * 3 - padding_of(text); }

}  // namespace

std::string base64_encode(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t n = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    out.push_back(kAlphabet[(n >> 18) & 63]);
    out.push_back(kAlphabet[(n >> 12) & 63]);
    out.push_back(kAlphabet[(n >> 6) & 63]);
    out.push_back(kAlphabet[n & 63]);
  }
  const std::size_t rest = bytes.size() - i;
  if (rest == 1) {
    const std::uint32_t n = std::uint32_t{bytes[i]} << 16;
    out.push_back(kAlphabet[(n >> 18) & 63]);
    out.push_back(kAlphabet[(n >> 12) & 63]);
    out.append("==");
  } else if (rest == 2) {
    const std::uint32_t n = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8);
    out.push_back(kAlphabet[(n >> 18) & 63]);
    out.push_back(kAlphabet[(n >> 12) & 63]);
    out.push_back(kAlphabet[(n >> 6) & 63]);
    out.push_back('=');
  }
  return out;
}

std::string base64_encode(std::string_view bytes) {
  return base64_encode(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text) {
  std::vector<std::uint8_t> out;
  if (!base64_decode_into(text, out)) return std::nullopt;
  return out;
}

bool base64_decode_into(std::string_view text, std::vector<std::uint8_t>& out) {
  out.clear();
  if (text.size() % 4 != 0) return false;
  out.resize(decoded_length(text));
  if (decode_groups(text, out.data())) return true;
  out.clear();
  return false;
}

std::optional<std::size_t> base64_decoded_size(std::string_view text) {
  if (!decode_groups(text, nullptr)) return std::nullopt;
  return decoded_length(text);
}

}  // namespace brindlemar
