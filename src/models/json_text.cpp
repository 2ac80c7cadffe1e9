/*
 * Turns strings, numbers and nlohmann value trees into JSON text by appending to a string the
 * caller owns. The compact and the pretty tree printer both recurse over the tree and share the
 * string and number printers, so a scalar is spelled alike in both. JsonPrettyWriter produces the
 * pretty layout as its calls come in: a stack of open containers tells it when a comma, a new line
 * or an indent is due. Its calls must therefore arrive in document order, each key followed by one
 * value and each begin matched by an end.
 */
#include "models/json_text.h"

#include "models/utf8.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include <nlohmann/json.hpp>

namespace brindlemar {

namespace {

// The position of the first byte at or after `from` that a JSON string must escape (a quote, a
// backslash or a control character), or the text's size. Whole words are passed over eight bytes
// at a time: `(x - n) & ~x` sets a byte's high bit when that byte is below n (n <= 0x80), and a
// quote or backslash is a zero byte after the xor. The word that holds one is scanned bytewise.
std::size_t next_to_escape(std::string_view text, std::size_t from) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
  std::size_t i = from;
  // Stops when fewer than eight bytes are left, so memcpy stays inside the text; the byte loop
  // below takes the rest.
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    const std::uint64_t quotes = word ^ (kOnes * '"');
    const std::uint64_t backslashes = word ^ (kOnes * '\\');
    // For a byte 0x1f, subtracting 0x20 wraps to 0xff and ~0x1f keeps the high bit; 0x20 gives 0
    // and no flag. ~word clears bytes above 0x7f, so UTF-8 passes. A borrow can flag a
    // neighbouring byte wrongly, but it starts only at a byte that is itself flagged, so the
    // verdict on the whole word holds.
    const std::uint64_t flagged =
        ((quotes - kOnes) & ~quotes) | ((backslashes - kOnes) & ~backslashes) | ((word - kOnes * 0x20) & ~word);
    if (flagged & kHighs) break;
  }
  for (; i < text.size(); ++i) {
    // Unsigned, or bytes above 0x7f would be negative where char is signed and count as control
    // characters.
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == '"' || c == '\\') return i;
  }
  return i;
}

// Whether any byte of the word is one JSON escapes or one above 0x7f, by the tests above.
bool word_needs_care(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
  const std::uint64_t quotes = word ^ (kOnes * '"');
  const std::uint64_t backslashes = word ^ (kOnes * '\\');
  // OR-ing in the word itself adds the high bit of each byte above 0x7f, which the three tests
  // leave out.
  return ((((quotes - kOnes) & ~quotes) | ((backslashes - kOnes) & ~backslashes) | ((word - kOnes * 0x20) & ~word) |
           word) &
          kHighs) != 0;
}

}  // namespace

bool json_string_as_is(std::string_view text) {
  const std::size_t size = text.size();
  // The overlapping read at the end needs eight bytes, so shorter texts go byte by byte; an empty
  // text returns true.
  if (size < 8) {
    for (const char c : text) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte < 0x20 || byte >= 0x80 || byte == '"' || byte == '\\') return false;
    }
    return true;
  }
  std::uint64_t word;
  // For 13 bytes this reads bytes 0-7 and the read after the loop 5-12.
  for (std::size_t i = 0; i + 8 <= size; i += 8) {
    std::memcpy(&word, text.data() + i, 8);
    if (word_needs_care(word)) return false;
  }
  // The last eight bytes, some of them read twice.
  std::memcpy(&word, text.data() + size - 8, 8);
  return !word_needs_care(word);
}

// Copies each stretch between escaped bytes in one append. Bytes above 0x7f pass unchecked, so
// text that may be ill-formed UTF-8 has to go through sanitize_utf8 first.
void write_json_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  std::size_t run_start = 0;
  for (std::size_t i = next_to_escape(text, 0); i < text.size(); i = next_to_escape(text, run_start)) {
    const auto c = static_cast<unsigned char>(text[i]);
    out.append(text.data() + run_start, i - run_start);
    // Both the next search and the next copy start behind the escaped byte.
    run_start = i + 1;
    switch (c) {
      case '"': out.append("\\\""); break;
      case '\\': out.append("\\\\"); break;
      case '\b': out.append("\\b"); break;
      case '\t': out.append("\\t"); break;
      case '\n': out.append("\\n"); break;
      case '\f': out.append("\\f"); break;
      case '\r': out.append("\\r"); break;
      default: {
        const char esc[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xf]};
        out.append(esc, sizeof esc);
      }
    }
  }
  out.append(text.data() + run_start, text.size() - run_start);
  out.push_back('"');
}

void write_json_float(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out.append("null");
    return;
  }
  if (value == 0) {
    // Negative zero also equals 0, so the sign bit has to tell the two apart.
    out.append(std::signbit(value) ? "-0.0" : "0.0");
    return;
  }
  // Shortest round-trip digits in scientific form ("d.ddde[+-]xx"), then laid out by our rule.
  std::array<char, 40> buf{};
  // The longest results, such as -1.7976931348623157e+308, take 24 characters, so the buffer
  // suffices and res.ec is not checked.
  const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::scientific);
  std::string_view sci(buf.data(), static_cast<std::size_t>(res.ptr - buf.data()));
  if (sci.front() == '-') {
    out.push_back('-');
    sci.remove_prefix(1);
  }
  const std::size_t e_pos = sci.find('e');
  std::string digits;
  digits.reserve(17);
  // 12.5 arrives as 1.25e+01 and leaves the digits 125 with exponent 1.
  for (char c : sci.substr(0, e_pos))
    if (c != '.') digits.push_back(c);
  int exponent = 0;
  std::string_view exp_text = sci.substr(e_pos + 1);
  // from_chars takes a minus sign but no plus; with the plus left in, exponent would stay 0.
  if (exp_text.front() == '+') exp_text.remove_prefix(1);
  std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);
  const int n = static_cast<int>(digits.size());

  if (exponent >= -5 && exponent <= 15) {
    // All digits are whole: 1500 has digits 15 and exponent 3, so 3 + 1 - 2 = 2 zeros follow,
    // giving 1500.0.
    if (n <= exponent + 1) {
      out.append(digits);
      out.append(static_cast<std::size_t>(exponent + 1 - n), '0');
      out.append(".0");
    } else if (exponent >= 0) {
      // The point falls among the digits: 125 with exponent 1 has two whole digits, giving 12.5.
      const std::size_t whole = static_cast<std::size_t>(exponent) + 1;
      out.append(digits, 0, whole);
      out.push_back('.');
      out.append(digits, whole);
    } else {
      out.append("0.");
      // 0.00025 has digits 25 and exponent -4, so three zeros come before the digits.
      out.append(static_cast<std::size_t>(-exponent - 1), '0');
      out.append(digits);
    }
    return;
  }
  out.push_back(digits[0]);
  if (n > 1) {
    out.push_back('.');
    out.append(digits, 1);
  }
  out.push_back('e');
  out.push_back(exponent < 0 ? '-' : '+');
  // to_string does not pad, so the exponent prints as e-6 where to_chars wrote e-06.
  out.append(std::to_string(exponent < 0 ? -exponent : exponent));
}

void write_json_int(std::string& out, std::int64_t value) {
  std::array<char, 24> buf{};
  const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), value);
  out.append(buf.data(), res.ptr);
}

void write_json_uint(std::string& out, std::uint64_t value) {
  std::array<char, 24> buf{};
  const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), value);
  out.append(buf.data(), res.ptr);
}

// Calls itself once per nesting level, so stack use grows with the depth of the tree.
void write_json_value(std::string& out, const nlohmann::json& value) {
  using T = nlohmann::json::value_t;
  switch (value.type()) {
    case T::null:
    // Discarded and binary values have no JSON form; null keeps the text valid.
    case T::discarded: out.append("null"); break;
    case T::boolean: out.append(value.get<bool>() ? "true" : "false"); break;
    case T::number_integer: write_json_int(out, value.get<std::int64_t>()); break;
    // Kept apart from signed integers, since values above the int64 maximum would not survive the
    // conversion.
    case T::number_unsigned: write_json_uint(out, value.get<std::uint64_t>()); break;
    case T::number_float: write_json_float(out, value.get<double>()); break;
    case T::string: write_json_string(out, value.get_ref<const std::string&>()); break;
    case T::binary: out.append("null"); break;
    case T::array: {
      out.push_back('[');
      bool first = true;
      for (const auto& element : value) {
        if (!first) out.push_back(',');
        first = false;
        write_json_value(out, element);
      }
      out.push_back(']');
      break;
    }
    case T::object: {
      out.push_back('{');
      bool first = true;
      for (const auto& [key, member] : value.items()) {
        if (!first) out.push_back(',');
        first = false;
        write_json_string(out, key);
        out.push_back(':');
        write_json_value(out, member);
      }
      out.push_back('}');
      break;
    }
  }
}

std::string json_value_text(const nlohmann::json& value) {
  std::string out;
  out.reserve(128);
  write_json_value(out, value);
  return out;
}

void write_json_value_pretty(std::string& out, const nlohmann::json& value, int indent) {
  using T = nlohmann::json::value_t;
  const bool container = value.type() == T::array || value.type() == T::object;
  // Empty containers take the compact path too, which prints them as [] or {} with no line break
  // inside.
  if (!container || value.empty()) {
    write_json_value(out, value);
    return;
  }
  const auto inner = static_cast<std::size_t>(indent) + 2;
  const bool is_object = value.type() == T::object;
  out.push_back(is_object ? '{' : '[');
  bool first = true;
  // For an array, items() yields the index as key, so the key is printed for objects alone.
  for (const auto& [key, member] : value.items()) {
    out.append(first ? "\n" : ",\n");
    first = false;
    out.append(inner, ' ');
    if (is_object) {
      write_json_string(out, key);
      out.append(": ");
    }
    write_json_value_pretty(out, member, indent + 2);
  }
  out.push_back('\n');
  out.append(static_cast<std::size_t>(indent), ' ');
  out.push_back(is_object ? '}' : ']');
}

std::string json_value_pretty_text(const nlohmann::json& value) {
  std::string out;
  out.reserve(256);
  write_json_value_pretty(out, value);
  return out;
}

void JsonPrettyWriter::new_line(std::size_t depth) {
  out_.push_back('\n');
  out_.append(2 * depth, ' ');
}

// Writes what must stand before a value. In an object that is nothing, because key has already
// placed the comma, line and name.
void JsonPrettyWriter::before_value() {
  if (levels_.empty() || levels_.back().object) return;  // the top value, or after its key
  Level& level = levels_.back();
  if (!level.empty) out_.push_back(',');
  level.empty = false;
  new_line(static_cast<std::size_t>(base_depth_) + levels_.size());
}

void JsonPrettyWriter::begin_object() {
  // Must run before the push: the comma and indent belong to the container around this one.
  before_value();
  out_.push_back('{');
  levels_.push_back({true, true});
}

void JsonPrettyWriter::begin_array() {
  before_value();
  out_.push_back('[');
  levels_.push_back({false, true});
}

void JsonPrettyWriter::end() {
  // Needs an open container, as back() on an empty vector is undefined.
  const Level level = levels_.back();
  levels_.pop_back();
  // The level is already popped, so the bracket lines up with the line that opened it.
  if (!level.empty) new_line(static_cast<std::size_t>(base_depth_) + levels_.size());
  out_.push_back(level.object ? '}' : ']');
}

void JsonPrettyWriter::before_member() {
  Level& level = levels_.back();
  if (!level.empty) out_.push_back(',');
  level.empty = false;
  new_line(static_cast<std::size_t>(base_depth_) + levels_.size());
}

void JsonPrettyWriter::key(std::string_view key) {
  before_member();
  write_json_string(out_, key);
  out_.append(": ");
}

// Holds no comma or line break, since those depend on where the key is written.
std::string JsonPrettyWriter::printed_key(std::string_view key) {
  std::string printed;
  write_json_string(printed, key);
  printed.append(": ");
  return printed;
}

void JsonPrettyWriter::string(std::string_view text) {
  before_value();
  write_json_string(out_, text);
}

void JsonPrettyWriter::integer(std::int64_t value) {
  before_value();
  write_json_int(out_, value);
}

void JsonPrettyWriter::real(double value) {
  before_value();
  write_json_float(out_, value);
}

void JsonPrettyWriter::null() {
  before_value();
  out_.append("null");
}

void JsonPrettyWriter::value(const nlohmann::json& value) {
  before_value();
  // The tree printer counts its indent in spaces, not levels: inside one array at base depth 0 it
  // gets 2.
  write_json_value_pretty(out_, value, 2 * (base_depth_ + static_cast<int>(levels_.size())));
}

// The container already counts the value as written, so the caller must append exactly one.
std::string& JsonPrettyWriter::value_text() {
  before_value();
  return out_;
}

// Copied unchanged, so its inner lines must already be indented for this depth.
void JsonPrettyWriter::printed(std::string_view text) {
  before_value();
  out_.append(text);
}

std::string sanitize_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t len = utf8_sequence_length(text, i);
    if (len == 0) {
      out.append("\xEF\xBF\xBD");
      // Moves on by a single byte, so each bad byte gets its own three-byte replacement and a
      // valid sequence right after it is kept.
      ++i;
    } else {
      out.append(text.data() + i, len);
      i += len;
    }
  }
  return out;
}

}  // namespace brindlemar
