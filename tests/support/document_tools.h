// Test helpers for exported documents: the command-line readers (qpdf, poppler, pandoc, unzip)
// run over a file, and a PDF canvas that records every line a layout draws.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "documents/pdf_writer.h"
#include "support/sqlite_file.h"  // read_file_bytes, write_bytes

namespace brindlemar::testing {

struct ToolResult {
  int status = -1;     // the exit status
  std::string output;  // standard output
};

// Runs `command` followed by the quoted path; standard error is dropped.
ToolResult run_tool(std::string_view command, const std::filesystem::path& path, std::string_view after = "");

std::string pdf_text(const std::filesystem::path& path, int page = 0);            // pdftotext -layout; 0: all pages
std::string pdf_info(const std::filesystem::path& path, std::string_view field);  // "Title", "Pages"
bool qpdf_checks(const std::filesystem::path& path);
// The layer of each page in page order, read with qpdf: the one optional content group that the
// page's resources name, that marks the page's whole content and that the document's optional
// content properties list (groups and viewer order) at the page's place. A page without such a
// layer gives an empty name; the lists holding more groups than there are pages fail the test.
std::vector<std::string> pdf_layers(const std::filesystem::path& path);
// One word poppler finds in the drawn glyphs of a page, with its box in points from the page's
// top-left corner (pdftotext -bbox), and the size of that page.
struct PdfWord {
  int page;
  double x_min, y_min, x_max, y_max;
  double page_width, page_height;
  std::string text;
};
// Every word of the PDF in reading order; empty when the file does not read.
std::vector<PdfWord> pdf_words(const std::filesystem::path& path);
// The first word drawn (even in part) outside its page's box, as "page N [x0, x1] x [y0, y1]: text";
// empty when every word is inside.
std::string pdf_word_outside_page(const std::vector<PdfWord>& words);
std::string docx_plain(const std::filesystem::path& path);  // pandoc -t plain
std::string docx_document_xml(const std::filesystem::path& path);
bool unzip_tests(const std::filesystem::path& path);

struct DrawnLine {
  int page;
  PdfFont font;
  float size;
  float x;
  float y;
  std::string text;
};

class RecordingCanvas final : public PdfCanvas {
 public:
  void add_page(std::string_view layer) override {
    ++pages_;
    added_layers.emplace_back(layer);
  }
  void text(PdfFont font, float size_pt, float x_mm, float y_mm, std::string_view utf8) override {
    lines.push_back({pages_, font, size_pt, x_mm, y_mm, std::string(utf8)});
  }
  int page_count() const override { return pages_; }

  // The first line drawn with exactly this text (fails the test when there is none).
  const DrawnLine& find(std::string_view text) const;

  std::vector<DrawnLine> lines;
  std::vector<std::string> added_layers;  // the layer names of the pages after the first

 private:
  int pages_ = 1;
};

}  // namespace brindlemar::testing
