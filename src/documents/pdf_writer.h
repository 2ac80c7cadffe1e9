// A small PDF writer over libharu: a document of US Letter pages with the two built-in fonts
// the documents use, text lines placed in millimetres from the lower-left corner, and the whole
// file built in memory. Texts are UTF-8; they are written in WinAnsiEncoding (winansi_text.h),
// the title in Unicode. Compression is on. Each page carries its content in one named layer (an
// optional content group, listed in page order in the document's optional content properties,
// which is what a viewer's layer panel shows); libharu has no such groups, so this writer adds
// the objects itself.
//
// Drawing never fails, whatever the text's length: the first library error is kept and
// answered by `save`. One object per document, used by one thread.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace brindlemar {

enum class PdfFont { Regular, Bold };  // Helvetica, Helvetica-Bold

// What a layout draws on: pages appended in order, text lines on the current page. Layouts take
// this interface so a test can record exactly what goes where.
class PdfCanvas {
 public:
  virtual ~PdfCanvas() = default;
  // Appends a page whose layer is named `layer` and makes it current.
  virtual void add_page(std::string_view layer) = 0;
  // One line of text with its start point at (x, y) on the current page.
  virtual void text(PdfFont font, float size_pt, float x_mm, float y_mm, std::string_view utf8) = 0;
  virtual int page_count() const = 0;
};

// The width in millimetres of `utf8` drawn in `font` at `size_pt`: the built-in font's advance
// widths of the text as it is drawn (in WinAnsiEncoding). Thread-safe.
float text_width_mm(PdfFont font, float size_pt, std::string_view utf8);

class PdfDocument final : public PdfCanvas {
 public:
  static constexpr float kPageWidthMm = 215.9f;
  static constexpr float kPageHeightMm = 279.4f;

  // A document with `title` as its title and one empty page, the current page, whose layer is
  // named `first_layer`.
  PdfDocument(std::string_view title, std::string_view first_layer);
  ~PdfDocument() override;
  PdfDocument(const PdfDocument&) = delete;
  PdfDocument& operator=(const PdfDocument&) = delete;

  void add_page(std::string_view layer) override;
  void text(PdfFont font, float size_pt, float x_mm, float y_mm, std::string_view utf8) override;
  int page_count() const override { return pages_; }

  // The finished file, or the writer's error text for the first failure met.
  std::expected<std::string, std::string> save();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  int pages_ = 0;
};

}  // namespace brindlemar
