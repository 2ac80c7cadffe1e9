#include "documents/pdf_writer.h"

#include <hpdf.h>

#include <fmt/format.h>

#include "documents/winansi_text.h"

namespace brindlemar {

namespace {

constexpr float kPointsPerMm = 72.0f / 25.4f;

struct ErrorState {
  HPDF_STATUS code = HPDF_OK;
  HPDF_STATUS detail = 0;
};

void on_error(HPDF_STATUS code, HPDF_STATUS detail, void* user) {
  auto* state = static_cast<ErrorState*>(user);
  if (state->code == HPDF_OK) {
    state->code = code;
    state->detail = detail;
  }
}

}  // namespace

struct PdfDocument::Impl {
  ErrorState error;
  HPDF_Doc doc = nullptr;
  HPDF_Page page = nullptr;
  HPDF_Font regular = nullptr;
  HPDF_Font bold = nullptr;
  std::string encoded;  // one buffer for every line's encoded text

  bool failed() const { return doc == nullptr || error.code != HPDF_OK; }
  std::string error_text() const {
    if (doc == nullptr) return "PDF writer error: the document could not be created";
    return fmt::format("PDF writer error 0x{:04X} (detail {})", static_cast<unsigned>(error.code),
                       static_cast<unsigned>(error.detail));
  }
};

PdfDocument::PdfDocument(std::string_view title) : impl_(std::make_unique<Impl>()) {
  impl_->doc = HPDF_New(&on_error, &impl_->error);
  if (impl_->doc == nullptr) return;
  HPDF_SetCompressionMode(impl_->doc, HPDF_COMP_ALL);
  // The title goes through libharu's UTF-8 encoder, written as Unicode; the page texts use the
  // fonts' own single-byte encoding.
  HPDF_UseUTFEncodings(impl_->doc);
  HPDF_SetCurrentEncoder(impl_->doc, "UTF-8");
  const std::string title_text(title);
  HPDF_SetInfoAttr(impl_->doc, HPDF_INFO_TITLE, title_text.c_str());
  impl_->regular = HPDF_GetFont(impl_->doc, "Helvetica", "WinAnsiEncoding");
  impl_->bold = HPDF_GetFont(impl_->doc, "Helvetica-Bold", "WinAnsiEncoding");
  add_page();
}

PdfDocument::~PdfDocument() {
  if (impl_->doc != nullptr) HPDF_Free(impl_->doc);
}

void PdfDocument::add_page() {
  ++pages_;
  if (impl_->failed()) return;
  impl_->page = HPDF_AddPage(impl_->doc);
  if (impl_->page == nullptr) return;
  HPDF_Page_SetWidth(impl_->page, kPageWidthMm * kPointsPerMm);
  HPDF_Page_SetHeight(impl_->page, kPageHeightMm * kPointsPerMm);
}

void PdfDocument::text(PdfFont font, float size_pt, float x_mm, float y_mm, std::string_view utf8) {
  if (impl_->failed() || impl_->page == nullptr) return;
  std::string& encoded = impl_->encoded;
  encoded.clear();
  append_winansi(encoded, utf8);
  HPDF_Page page = impl_->page;
  HPDF_Page_BeginText(page);
  HPDF_Page_SetFontAndSize(page, font == PdfFont::Bold ? impl_->bold : impl_->regular, size_pt);
  HPDF_Page_TextOut(page, x_mm * kPointsPerMm, y_mm * kPointsPerMm, encoded.c_str());
  HPDF_Page_EndText(page);
}

std::expected<std::string, std::string> PdfDocument::save() {
  if (impl_->failed()) return std::unexpected(impl_->error_text());
  if (HPDF_SaveToStream(impl_->doc) != HPDF_OK) return std::unexpected(impl_->error_text());
  std::string bytes(HPDF_GetStreamSize(impl_->doc), '\0');
  HPDF_UINT32 size = static_cast<HPDF_UINT32>(bytes.size());
  const HPDF_STATUS read = HPDF_ReadFromStream(impl_->doc, reinterpret_cast<HPDF_BYTE*>(bytes.data()), &size);
  // The whole stream fits the buffer, so the read ends with the stream's end.
  if (read != HPDF_OK && read != HPDF_STREAM_EOF) return std::unexpected(impl_->error_text());
  bytes.resize(size);
  return bytes;
}

}  // namespace brindlemar
