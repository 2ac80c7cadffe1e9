// A WordprocessingML (DOCX) package built in memory: one body of paragraphs, each with at most
// one run. Nothing else is set (no styles, page size, headers or properties): the word
// processor's defaults stand. Every run text is written escaped, with `xml:space="preserve"`,
// and characters XML 1.0 cannot carry are dropped, so no text can add markup, fields or links.
#pragma once

#include <expected>
#include <optional>
#include <span>
#include <string>

namespace brindlemar {

struct DocxRun {
  std::string text;
  bool bold = false;
  std::optional<int> size_pt;  // absent: no run properties at all
};

struct DocxParagraph {
  bool centered = false;
  int left_indent_twips = 0;        // 0: no indent element
  std::optional<int> mark_size_pt;  // the paragraph mark's font size (spacers)
  std::optional<DocxRun> run;       // absent: an empty paragraph
};

// The package's bytes, or the zip library's error text.
std::expected<std::string, std::string> build_docx(std::span<const DocxParagraph> paragraphs);

// The body text as it goes inside an element: escaped, forbidden characters dropped.
std::string xml_text(std::string_view utf8);

}  // namespace brindlemar
