// Lines that stay inside the page's width, for the PDF layouts. A layout first breaks its text
// by its own rule (a number of bytes); a line that then fits between its start and the page's
// right edge is drawn as it is, so every document that fits keeps its lines. A line that would
// run off the page is broken again by its drawn width, word by word, to end by the right margin
// (as wide as the left one); a word wider than that is cut between characters across lines.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "documents/pdf_writer.h"

namespace brindlemar {

// The right edge a broken line keeps to, in millimetres from the page's left edge.
inline constexpr float kRightMarginEdgeMm = PdfDocument::kPageWidthMm - 20.0f;

// `line` as it is when it fits the page drawn from `x_mm`, else broken to the margin.
std::vector<std::string> fit_to_page(std::string_view line, PdfFont font, float size_pt, float x_mm);

}  // namespace brindlemar
