// Word splitting and wrapping shared by the documents. Words are the maximal runs of characters
// that are not Unicode White_Space; widths are counted in UTF-8 bytes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace brindlemar {

std::vector<std::string_view> split_words(std::string_view text);

// The text without its leading and trailing white space.
std::string_view trim_white_space(std::string_view text);

// True when the text holds nothing but white space.
bool is_blank(std::string_view text);

// Fills lines word by word, one space between words: a word that would bring the line to
// `limit` bytes or more starts a new line, and a word of exactly `limit` bytes stands alone on
// its own line. A longer word starts a new line and is cut into pieces of at most `limit`
// bytes, never inside a character; its last piece is placed like a word. A text without words
// gives no line.
std::vector<std::string> wrap_words(std::string_view text, std::size_t limit);

// The lines of a text: split at each line feed, a carriage return before it removed; a final
// line feed adds no empty line and an empty text has no lines.
std::vector<std::string_view> split_lines(std::string_view text);

}  // namespace brindlemar
