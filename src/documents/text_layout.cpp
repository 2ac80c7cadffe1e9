/*
 * Breaks UTF-8 text into words and lines for the document layouts. A shared scan walks the bytes
 * one character at a time, asking at each position whether white space stands there. Wrapping and
 * trimming both build on the word splitter, while line splitting looks only for line feeds. Words
 * and split lines are views into the caller's text, which must outlive them; wrapped lines are
 * owned copies.
 */
#include "documents/text_layout.h"

#include <cstdint>
#include <utility>

#include "models/utf8.h"

namespace brindlemar {

namespace {

// The no-break spaces 0xA0 and 0x202F count too, so a line may break at them.
bool is_layout_white_space(std::uint32_t cp) {
  switch (cp) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000: return true;
    default: return cp >= 0x2000 && cp <= 0x200A;
  }
}

// The length of the white-space character at `pos`, or 0 when there is none there.
std::size_t white_space_at(std::string_view text, std::size_t pos) {
  const auto c = static_cast<unsigned char>(text[pos]);
  if (c < 0x80) return is_layout_white_space(c) ? 1 : 0;
  const std::size_t len = utf8_sequence_length(text, pos);
  // An ill-formed byte is no white space; it stays part of its word.
  if (len < 2) return 0;
  return is_layout_white_space(utf8_code_point(text, pos, len)) ? len : 0;
}

// An ill-formed byte counts as one character, so the scans that step by this length keep
// advancing.
std::size_t char_length(std::string_view text, std::size_t pos) {
  const std::size_t len = utf8_sequence_length(text, pos);
  return len == 0 ? 1 : len;
}

// The longest start of `word` of at most `limit` bytes that ends on a character boundary; at
// least its first character.
std::size_t piece_length(std::string_view word, std::size_t limit) {
  // Taken even when wider than `limit`, so the cutting loop in `wrap_words` shortens the word on
  // every turn.
  std::size_t end = char_length(word, 0);
  while (end < word.size()) {
    const std::size_t next = end + char_length(word, end);
    if (next > limit) break;
    end = next;
  }
  return end;
}

}  // namespace

std::vector<std::string_view> split_words(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t start = std::string_view::npos;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t space = white_space_at(text, i);
    if (space > 0) {
      if (start != std::string_view::npos) words.push_back(text.substr(start, i - start));
      start = std::string_view::npos;
      i += space;
    } else {
      if (start == std::string_view::npos) start = i;
      i += char_length(text, i);
    }
  }
  if (start != std::string_view::npos) words.push_back(text.substr(start));
  return words;
}

std::string_view trim_white_space(std::string_view text) {
  const auto words = split_words(text);
  // A blank text gives an empty view at its end, still pointing into `text`.
  if (words.empty()) return text.substr(text.size());
  const char* begin = words.front().data();
  const char* end = words.back().data() + words.back().size();
  return text.substr(static_cast<std::size_t>(begin - text.data()), static_cast<std::size_t>(end - begin));
}

bool is_blank(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t space = white_space_at(text, i);
    if (space == 0) return false;
    i += space;
  }
  return true;
}

std::vector<std::string> wrap_words(std::string_view text, std::size_t limit) {
  std::vector<std::string> lines;
  std::string current;
  const auto place = [&](std::string_view word) {
    // The sum leaves out the joining space, hence `>=`: at limit 10, 5 + 4 bytes make a line of
    // exactly 10 with the space, while 5 + 5 would make 11 and break.
    if (current.size() + word.size() >= limit) {
      if (!current.empty()) {
        lines.push_back(std::move(current));
        current.assign(word);
      } else {
        // Only a word of `limit` bytes gets here with nothing pending; `current` stays empty, so
        // the next word starts afresh.
        lines.emplace_back(word);
      }
    } else {
      if (!current.empty()) current.push_back(' ');
      current.append(word);
    }
  };
  for (auto word : split_words(text)) {
    if (word.size() <= limit) {
      place(word);
      continue;
    }
    // Wider than a line: it starts a line and is cut at the width; the words after it may
    // follow its last piece.
    if (!current.empty()) lines.push_back(std::exchange(current, std::string()));
    while (word.size() > limit) {
      const std::size_t cut = piece_length(word, limit);
      lines.emplace_back(word.substr(0, cut));
      word.remove_prefix(cut);
    }
    // At limit 10, a word of 25 ASCII letters leaves 5 here, which later words can join.
    place(word);
  }
  if (!current.empty()) lines.push_back(std::move(current));
  return lines;
}

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    std::string_view line = text.substr(start, end - start);
    // "a\r\n\nb" gives "a", "" and "b"; a carriage return with no line feed after it stays.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

}  // namespace brindlemar
