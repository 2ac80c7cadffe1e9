#include "services/backup_service/backup_file_layout.h"

#include <array>
#include <cstdint>
#include <cstring>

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

// What the container scan stops at; everything else is passed over.
enum ByteClass : unsigned char { kPlain, kQuote, kOpening, kClosing };

constexpr std::array<unsigned char, 256> make_byte_classes() {
  std::array<unsigned char, 256> classes{};
  classes['"'] = kQuote;
  classes['{'] = classes['['] = kOpening;
  classes['}'] = classes[']'] = kClosing;
  return classes;
}
constexpr auto kByteClasses = make_byte_classes();

// Past the spaces that open a line, eight at a time: between its strings a printed backup is
// mostly indentation. The rest of a run is left to the byte loop.
const char* past_indentation(const char* at, const char* end) {
  constexpr std::uint64_t kEightSpaces = 0x2020202020202020ULL;
  std::uint64_t word = 0;
  while (end - at >= 8) {
    std::memcpy(&word, at, 8);
    if (word != kEightSpaces) break;
    at += 8;
  }
  return at;
}

// The end of the container whose opening bracket is at `from`: the position past its matching
// bracket (brackets inside strings do not count), or nothing when the text ends first.
std::optional<std::size_t> container_end(std::string_view text, std::size_t from) {
  const char* at = text.data() + from;
  const char* const end = text.data() + text.size();
  std::size_t depth = 0;
  while (at < end) {
    const char c = *at++;
    const unsigned char kind = kByteClasses[static_cast<unsigned char>(c)];
    if (kind == kPlain) {
      if (c == '\n') at = past_indentation(at, end);
    } else if (kind == kQuote) {
      const auto closed = string_end(text, static_cast<std::size_t>(at - 1 - text.data()));
      if (!closed) return std::nullopt;
      at = text.data() + *closed;
    } else if (kind == kOpening) {
      ++depth;
    } else if (--depth == 0) {
      return static_cast<std::size_t>(at - text.data());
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
