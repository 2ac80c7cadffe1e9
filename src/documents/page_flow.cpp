/*
 * Adds a page once y is strictly below the threshold; at exactly 30 with threshold 30 it stays.
 */
#include "documents/page_flow.h"

#include <fmt/format.h>

namespace brindlemar {

void PageFlow::break_below(float threshold, std::string_view layer) {
  if (y >= threshold) return;
  canvas_.add_page(layer);
  y = kTopMm;
}

std::string PageFlow::next_page_layer() const { return fmt::format("Page {}", canvas_.page_count() + 1); }

}  // namespace brindlemar
