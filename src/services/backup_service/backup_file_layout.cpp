#include "services/backup_service/backup_file_layout.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace brindlemar {

namespace {

// From an opening quote at `from` to past its closing one: the first quote not escaped by an odd
// run of backslashes; nothing when the text ends first.
std::optional<std::size_t> string_end(std::string_view text, std::size_t from) {
  for (std::size_t at = from + 1;;) {
    const void* quote = std::memchr(text.data() + at, '"', text.size() - at);
    if (quote == nullptr) return std::nullopt;
    const std::size_t end = static_cast<const char*>(quote) - text.data();
    std::size_t backslashes = 0;
    while (end - backslashes > at && text[end - backslashes - 1] == '\\') ++backslashes;
    at = end + 1;
    if (backslashes % 2 == 0) return at;
  }
}

// Where the bytes that matter to the container scan lie in 64 bytes of text, a bit each.
struct BlockBits {
  std::uint64_t quotes = 0;
  std::uint64_t backslashes = 0;
  std::uint64_t opens = 0;   // '{' and '['
  std::uint64_t closes = 0;  // '}' and ']'
};

// '[' and '{' differ only in the bit 0x20, as do ']' and '}'; no other byte folds onto them.
BlockBits block_bits(const char* block) {
  BlockBits bits;
#if defined(__SSE2__)
  const __m128i q0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block));
  const __m128i q1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16));
  const __m128i q2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 32));
  const __m128i q3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 48));
  // The bytes of the four quarters equal to `c`, a bit each; with `fold`, after the case bit is set.
  const auto equal = [&](char c, bool fold) {
    const __m128i wanted = _mm_set1_epi8(c);
    const __m128i case_bit = _mm_set1_epi8(fold ? 0x20 : 0);
    const auto bits16 = [&](__m128i quarter) {
      return static_cast<std::uint64_t>(
          static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(quarter, case_bit), wanted))));
    };
    return bits16(q0) | (bits16(q1) << 16) | (bits16(q2) << 32) | (bits16(q3) << 48);
  };
  bits.quotes = equal('"', false);
  bits.backslashes = equal('\\', false);
  bits.opens = equal('{', true);
  bits.closes = equal('}', true);
#else
  for (int i = 0; i < 64; ++i) {
    const char c = block[i];
    const std::uint64_t bit = std::uint64_t{1} << i;
    if (c == '"') bits.quotes |= bit;
    if (c == '\\') bits.backslashes |= bit;
    if ((c | 0x20) == '{') bits.opens |= bit;
    if ((c | 0x20) == '}') bits.closes |= bit;
  }
#endif
  return bits;
}

// Each bit from a set bit of `x` up to the next one (exclusive): the bytes from a string's
// opening quote to its closing one.
std::uint64_t prefix_xor(std::uint64_t x) {
  x ^= x << 1;
  x ^= x << 2;
  x ^= x << 4;
  x ^= x << 8;
  x ^= x << 16;
  x ^= x << 32;
  return x;
}

// The end of the container whose opening bracket is at `from`: the position past its matching
// bracket, or nothing when the text ends first. The text is read 64 bytes at a time: a quote not
// escaped by a backslash opens or closes a string, and brackets inside strings do not count.
// A backslash outside a string makes no valid JSON, so where it escapes a byte does not matter:
// the piece around it fails its parse either way.
std::optional<std::size_t> container_end(std::string_view text, std::size_t from) {
  bool in_string = false;
  bool escaped = false;  // the next block's first byte follows an unpaired backslash
  std::size_t depth = 0;
  std::array<char, 64> tail{};  // the text's last bytes, when fewer than a block are left
  for (std::size_t at = from; at < text.size(); at += 64) {
    const char* block = text.data() + at;
    const std::size_t size = std::min<std::size_t>(64, text.size() - at);
    if (size < 64) {
      tail.fill(' ');
      std::memcpy(tail.data(), block, size);
      block = tail.data();
    }
    const BlockBits bits = block_bits(block);
    // Backslashes are rare: each one not itself escaped escapes the byte after it.
    std::uint64_t escapes = escaped ? 1 : 0;
    escaped = false;
    for (std::uint64_t rest = bits.backslashes & ~escapes; rest != 0;) {
      const int i = std::countr_zero(rest);
      if (i == 63) {
        escaped = true;
        break;
      }
      escapes |= std::uint64_t{2} << i;
      rest &= ~(std::uint64_t{3} << i);
    }
    std::uint64_t strings = prefix_xor(bits.quotes & ~escapes);
    if (in_string) strings = ~strings;
    in_string = (strings >> 63) != 0;
    const std::uint64_t opens = bits.opens & ~strings;
    for (std::uint64_t brackets = (bits.opens | bits.closes) & ~strings; brackets != 0; brackets &= brackets - 1) {
      const int i = std::countr_zero(brackets);
      if ((opens >> i) & 1) {
        ++depth;
      } else if (--depth == 0) {
        return at + static_cast<std::size_t>(i) + 1;
      }
    }
  }
  return std::nullopt;
}

class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  bool at_end() const { return at_ == text_.size(); }
  char peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }
  bool take(char c) {
    if (peek() != c) return false;
    ++at_;
    return true;
  }

  void skip_space() {
    while (at_ < text_.size()) {
      const char c = text_[at_];
      if (c != ' ' && c != '\n' && c != '\r' && c != '\t') return;
      ++at_;
    }
  }

  // A key of plain printable ASCII without escapes, or nothing.
  std::optional<std::string_view> key() {
    if (!take('"')) return std::nullopt;
    const std::size_t from = at_;
    while (at_ < text_.size()) {
      const auto c = static_cast<unsigned char>(text_[at_]);
      if (c == '"') return text_.substr(from, at_++ - from);
      if (c == '\\' || c < 0x20 || c >= 0x80) return std::nullopt;
      ++at_;
    }
    return std::nullopt;
  }

  // The text of one value: a string, a container up to its matching bracket, or a scalar up to
  // what ends it. Brackets are only counted; the parse of the piece checks them.
  std::optional<std::string_view> value() {
    const std::size_t from = at_;
    const char first = peek();
    if (first == '"') {
      if (!skip_string()) return std::nullopt;
    } else if (first == '{' || first == '[') {
      const auto end = container_end(text_, at_);
      if (!end) return std::nullopt;
      at_ = *end;
    } else {
      while (at_ < text_.size() && std::strchr(",]} \n\r\t", text_[at_]) == nullptr) ++at_;
      if (at_ == from) return std::nullopt;
    }
    return text_.substr(from, at_ - from);
  }

 private:
  bool skip_string() {
    const auto end = string_end(text_, at_);
    if (!end) return false;
    at_ = *end;
    return true;
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace

std::optional<BackupFileLayout> backup_file_layout(std::string_view text) {
  Scanner in(text);
  BackupFileLayout layout;
  bool trusts_seen = false;
  in.skip_space();
  if (!in.take('{')) return std::nullopt;
  in.skip_space();
  if (!in.take('}')) {
    for (;;) {
      in.skip_space();
      const auto key = in.key();
      if (!key) return std::nullopt;
      in.skip_space();
      if (!in.take(':')) return std::nullopt;
      in.skip_space();
      if (*key == "trusts") {
        if (trusts_seen || in.peek() != '[') return std::nullopt;
        trusts_seen = true;
        in.take('[');
        in.skip_space();
        if (!in.take(']')) {
          for (;;) {
            in.skip_space();
            const auto element = in.value();
            if (!element) return std::nullopt;
            layout.trusts.push_back(*element);
            in.skip_space();
            if (in.take(']')) break;
            if (!in.take(',')) return std::nullopt;
          }
        }
      } else {
        const auto value = in.value();
        if (!value) return std::nullopt;
        layout.members.push_back({*key, *value});
      }
      in.skip_space();
      if (in.take('}')) break;
      if (!in.take(',')) return std::nullopt;
    }
  }
  in.skip_space();
  if (!in.at_end() || !trusts_seen) return std::nullopt;
  return layout;
}

}  // namespace brindlemar
