// The running position of a layout that flows down its pages: the current y in millimetres from
// the bottom edge and the rule that starts a new page. A page added here starts at the top line,
// 260 mm, and by default carries a layer named by its place in the document ("Page 4"). Used by
// one layout at a time, on the canvas it was given.
#pragma once

#include <string>
#include <string_view>

#include "documents/pdf_writer.h"

namespace brindlemar {

class PageFlow {
 public:
  static constexpr float kTopMm = 260;

  explicit PageFlow(PdfCanvas& canvas) : canvas_(canvas) {}

  float y = 0;

  // A new page, named by its place, when y is below `threshold`.
  void break_below(float threshold) { break_below(threshold, next_page_layer()); }
  // A new page whose layer is named `layer`, when y is below `threshold`.
  void break_below(float threshold, std::string_view layer);
  // "Page N" for the page that would be added next.
  std::string next_page_layer() const;

  // One line at the current y.
  void draw(PdfFont font, float size, float x, std::string_view text) { canvas_.text(font, size, x, y, text); }

 private:
  PdfCanvas& canvas_;
};

}  // namespace brindlemar
