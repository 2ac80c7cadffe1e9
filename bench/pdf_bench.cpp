// Case "pdf": the Trust Agreement PDF of a trust whose terms fill 40 pages, built in memory
// through our writer (layout, WinAnsi text, page breaks), against the same lines drawn with bare
// libharu calls and saved the same way. Prints the pages built per second.
#include <hpdf.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "bench_cases.h"
#include "documents/pdf_writer.h"
#include "documents/trust_agreement.h"
#include "documents/winansi_text.h"

namespace brindlemar::bench {
namespace {

// The lines a layout draws, captured once for the baseline.
struct Line {
  // Counted from 1; baseline_pdf subtracts 1 to index its page list.
  int page;
  PdfFont font;
  // x and y are in millimetres and get scaled when drawn, while size goes to libharu unchanged, in
  // points.
  float size, x, y;
  std::string text;
};

// Stands in for a drawing canvas: the layout code runs against it as usual, but each text call is
// only recorded, with the page it falls on.
class Capture final : public PdfCanvas {
 public:
  void add_page(std::string_view) override { ++pages_; }
  void text(PdfFont font, float size, float x, float y, std::string_view utf8) override {
    // Converting at capture time keeps this work out of the baseline's runs, which draw the stored
    // bytes directly.
    lines.push_back({pages_, font, size, x, y, to_winansi(utf8)});
  }
  int page_count() const override { return pages_; }
  std::vector<Line> lines;

 private:
  // The first page exists without an add_page call, so 39 calls make 40 pages.
  int pages_ = 1;
};

TrustAgreement forty_page_trust() {
  TrustAgreement doc{.trust_name = "Whitfield Family Trust",
                     .state = "CA",
                     .trust_type = "living",
                     .effective_date = "2024-01-15",
                     .generated_on = "2026-12-16"};
  // The size is tested only between articles, so the text ends with a whole article and may run
  // past 93,000 bytes. Whether that really fills 40 pages is checked in run_pdf, so changes to the
  // wording or the layout may call for a new figure.
  for (int article = 1; doc.terms.size() < 93000; ++article) {
    doc.terms += "ARTICLE " + std::to_string(article) + "\n\n";
    for (int p = 0; p < 3; ++p)
      doc.terms +=
          "The Trustee shall hold, manage and invest the trust property and shall pay to or apply for the benefit of "
          "the Grantor\u2019s descendants so much of the net income and principal as the Trustee considers advisable "
          "for their health, education, maintenance and support in reasonable comfort.\n\n";
  }
  return doc;
}

std::string baseline_pdf(const std::vector<Line>& lines, int pages) {
  HPDF_Doc pdf = HPDF_New(nullptr, nullptr);
  HPDF_SetCompressionMode(pdf, HPDF_COMP_ALL);
  // Registers the UTF-8 encoder, which has to happen before it can be selected by name on the next
  // line.
  HPDF_UseUTFEncodings(pdf);
  HPDF_SetCurrentEncoder(pdf, "UTF-8");
  HPDF_SetInfoAttr(pdf, HPDF_INFO_TITLE, "Whitfield Family Trust - Trust Agreement");
  // The encoding must match the captured lines, which already hold WinAnsi bytes.
  HPDF_Font regular = HPDF_GetFont(pdf, "Helvetica", "WinAnsiEncoding");
  HPDF_Font bold = HPDF_GetFont(pdf, "Helvetica-Bold", "WinAnsiEncoding");
  // Points per millimetre, about 2.835. A page of 215.9 by 279.4 mm becomes 612 by 792 points, US
  // Letter.
  constexpr float kMm = 72.0f / 25.4f;
  std::vector<HPDF_Page> page_list;
  // All pages are made up front, so each line can pick its page by number. The index stays in
  // range because pages and the line numbers come from the same Capture.
  for (int i = 0; i < pages; ++i) {
    HPDF_Page page = HPDF_AddPage(pdf);
    HPDF_Page_SetWidth(page, 215.9f * kMm);
    HPDF_Page_SetHeight(page, 279.4f * kMm);
    page_list.push_back(page);
  }
  for (const auto& line : lines) {
    HPDF_Page page = page_list[static_cast<std::size_t>(line.page - 1)];
    // libharu accepts TextOut only between BeginText and EndText. Each line gets its own text
    // object, so its position is absolute and not relative to the line before.
    HPDF_Page_BeginText(page);
    HPDF_Page_SetFontAndSize(page, line.font == PdfFont::Bold ? bold : regular, line.size);
    HPDF_Page_TextOut(page, line.x * kMm, line.y * kMm, line.text.c_str());
    HPDF_Page_EndText(page);
  }
  HPDF_SaveToStream(pdf);
  std::string bytes(HPDF_GetStreamSize(pdf), '\0');
  HPDF_UINT32 size = static_cast<HPDF_UINT32>(bytes.size());
  // size goes in as the room in the buffer and comes back as the number of bytes read, to which
  // the string is then cut. The bytes are a copy, so the document can be freed first.
  HPDF_ReadFromStream(pdf, reinterpret_cast<HPDF_BYTE*>(bytes.data()), &size);
  HPDF_Free(pdf);
  bytes.resize(size);
  return bytes;
}

// A complete PDF of the given size: the header and the end-of-file marker.
Check whole_pdf(std::string_view bytes, const char* side) {
  // The length test must come first: it keeps bytes.size() - 16 from wrapping round on short
  // input. The marker may sit anywhere in the last 16 bytes, which allows for a line end after it.
  const bool whole = bytes.size() > 1000 && bytes.starts_with("%PDF-") &&
                     bytes.substr(bytes.size() - 16).find("%%EOF") != std::string_view::npos;
  return expect(whole, std::string(side) + " did not produce a complete PDF");
}

Result run_pdf() {
  const std::string method =
      "ours = the Trust Agreement PDF of a 40-page trust built in memory through our writer (layout, WinAnsi text, "
      "page breaks); baseline = the same lines drawn with bare libharu calls and saved to memory the same way";
  const TrustAgreement doc = forty_page_trust();
  Capture capture;
  // Laid out once, outside both sides, so the baseline pays for drawing and saving but not for
  // layout.
  lay_out_trust_agreement(doc, capture);
  const int pages = capture.page_count();
  if (pages < 40) return failed(method, "the sample trust fills " + std::to_string(pages) + " pages, not 40");
  std::string ours_bytes, baseline_bytes;
  Side ours{
      .work =
          [&] {
            auto bytes = build_trust_agreement_pdf(doc);
            // A failed build leaves an empty string, which whole_pdf rejects, so the failure is
            // seen in the check.
            ours_bytes = bytes ? std::move(*bytes) : std::string();
          },
      .check = [&] { return whole_pdf(ours_bytes, "our writer"); },
  };
  Side baseline{
      .work = [&] { baseline_bytes = baseline_pdf(capture.lines, pages); },
      .check = [&] { return whole_pdf(baseline_bytes, "bare libharu"); },
  };
  Result result = measure({.text = method, .limit = 1.5, .warmups = 2, .pairs = 15}, ours, baseline);
  if (result.error.empty())
    result.notes.push_back(fmt::format("{} pages, {} lines: {:.0f} pages/s (bare libharu {:.0f} pages/s)", pages,
                                       capture.lines.size(), pages / result.ours_seconds,
                                       pages / result.baseline_seconds));
  return result;
}

const Register kPdf{"pdf", run_pdf};

}  // namespace
}  // namespace brindlemar::bench
