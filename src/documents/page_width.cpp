#include "documents/page_width.h"

#include <utility>

#include "documents/text_layout.h"
#include "models/utf8.h"

namespace brindlemar {

namespace {

std::size_t character_bytes(std::string_view text, std::size_t pos) {
  const std::size_t len = utf8_sequence_length(text, pos);
  return len == 0 ? 1 : len;
}

}  // namespace

std::vector<std::string> fit_to_page(std::string_view line, PdfFont font, float size_pt, float x_mm) {
  const auto width = [&](std::string_view text) { return text_width_mm(font, size_pt, text); };
  if (x_mm + width(line) <= PdfDocument::kPageWidthMm) return {std::string(line)};
  const float room = kRightMarginEdgeMm - x_mm;
  // The bytes of the longest start of `word` that fits the room, at least one character;
  // measured a character at a time, so a word of any length is cut in one pass.
  const auto piece_length = [&](std::string_view word) {
    std::size_t cut = 0;
    float used = 0;
    while (cut < word.size()) {
      const std::size_t len = character_bytes(word, cut);
      const float w = width(word.substr(cut, len));
      if (cut > 0 && used + w > room) break;
      used += w;
      cut += len;
    }
    // A run of characters written in their Latin forms may be wider than its characters alone.
    const std::size_t first = character_bytes(word, 0);
    while (cut > first && width(word.substr(0, cut)) > room) {
      do --cut;
      while (cut > first && (static_cast<unsigned char>(word[cut]) & 0xC0) == 0x80);
    }
    return cut;
  };
  std::vector<std::string> lines;
  std::string current;
  for (std::string_view word : split_words(line)) {
    if (width(word) > room) {
      // Wider than a line: it starts a line and is cut where the next character would pass the
      // margin; its last piece is placed like a word.
      if (!current.empty()) lines.push_back(std::exchange(current, std::string()));
      for (std::size_t cut = piece_length(word); cut < word.size(); cut = piece_length(word)) {
        lines.emplace_back(word.substr(0, cut));
        word.remove_prefix(cut);
      }
    }
    std::string joined = current.empty() ? std::string(word) : current + " " + std::string(word);
    if (!current.empty() && width(joined) > room) {
      lines.push_back(std::exchange(current, std::string(word)));
    } else {
      current = std::move(joined);
    }
  }
  if (!current.empty()) lines.push_back(std::move(current));
  return lines;
}

}  // namespace brindlemar
