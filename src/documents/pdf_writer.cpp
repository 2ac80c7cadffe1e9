#include "documents/pdf_writer.h"

#include <hpdf.h>

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "documents/winansi_text.h"
#include "models/utf8.h"

namespace brindlemar {

namespace {

constexpr float kPointsPerMm = 72.0f / 25.4f;
// libharu refuses a string of 64 KB or more, in a text operator as in the document information:
// longer lines go out in pieces, and a longer title keeps its start.
constexpr std::size_t kLongestString = 32768;
// The name under which each page's resources know its layer, and the marks around its content.
constexpr const char* kLayerResource = "Layer";
constexpr const char* kLayerBegin = "/OC /Layer BDC\n";
constexpr const char* kLayerEnd = "EMC\n";

// The start of `title` that libharu takes, cut on a character boundary.
std::string fitting_title(std::string_view title) {
  std::size_t end = 0;
  while (end < title.size()) {
    const std::size_t len = std::max<std::size_t>(utf8_sequence_length(title, end), 1);
    if (end + len > kLongestString) break;
    end += len;
  }
  return std::string(title.substr(0, end));
}

// The advance widths of the two fonts' 256 codes, in thousandths of the font size, as libharu
// measures them.
struct FontWidths {
  std::array<std::array<HPDF_REAL, 256>, 2> widths{};

  FontWidths() {
    HPDF_Doc doc = HPDF_New(nullptr, nullptr);
    if (doc == nullptr) return;
    const HPDF_Font fonts[] = {HPDF_GetFont(doc, "Helvetica", "WinAnsiEncoding"),
                               HPDF_GetFont(doc, "Helvetica-Bold", "WinAnsiEncoding")};
    for (std::size_t f = 0; f < 2; ++f) {
      if (fonts[f] == nullptr) continue;
      for (std::size_t code = 1; code < 256; ++code) {
        const auto byte = static_cast<HPDF_BYTE>(code);
        widths[f][code] = static_cast<HPDF_REAL>(HPDF_Font_TextWidth(fonts[f], &byte, 1).width);
      }
    }
    HPDF_Free(doc);
  }
};

}  // namespace

float text_width_mm(PdfFont font, float size_pt, std::string_view utf8) {
  static const FontWidths kWidths;
  const auto& widths = kWidths.widths[font == PdfFont::Bold ? 1 : 0];
  HPDF_REAL total = 0;
  // ASCII is its own code (NUL, dropped, measures 0), so only the text from the first other byte
  // on is converted: a conversion starts its runs at such a byte, so the sum is the same.
  std::size_t ascii = 0;
  for (; ascii < utf8.size() && static_cast<unsigned char>(utf8[ascii]) < 0x80; ++ascii)
    total += widths[static_cast<unsigned char>(utf8[ascii])];
  if (ascii < utf8.size())
    for (const char c : to_winansi(utf8.substr(ascii))) total += widths[static_cast<unsigned char>(c)];
  return total / 1000.0f * size_pt / kPointsPerMm;
}

struct PdfDocument::Impl {
  // The first error libharu reports, kept for the writer's message.
  struct ErrorState {
    HPDF_STATUS code = HPDF_OK;
    HPDF_STATUS detail = 0;
  };
  static void on_error(HPDF_STATUS code, HPDF_STATUS detail, void* user) {
    auto* state = static_cast<ErrorState*>(user);
    if (state->code == HPDF_OK) {
      state->code = code;
      state->detail = detail;
    }
  }

  ErrorState error;
  HPDF_Doc doc = nullptr;
  HPDF_Page page = nullptr;
  HPDF_Font regular = nullptr;
  HPDF_Font bold = nullptr;
  HPDF_Array layers = nullptr;       // the optional content groups, in page order
  HPDF_Array layer_order = nullptr;  // the same, in the order a viewer lists them
  bool layer_open = false;           // the current page's content is inside its layer's marks
  std::string encoded;               // one buffer for every line's encoded text

  bool failed() const { return doc == nullptr || error.code != HPDF_OK; }

  // libharu's object calls report to the document's error record, not to the handler; their
  // failures are kept here the same way.
  bool ok(HPDF_STATUS status) {
    if (status != HPDF_OK) on_error(status, HPDF_GetErrorDetail(doc), &error);
    return status == HPDF_OK;
  }
  template <class T>
  bool made(T* object) {
    if (object == nullptr) {
      const HPDF_STATUS code = HPDF_GetError(doc);
      on_error(code != HPDF_OK ? code : HPDF_FAILD_TO_ALLOC_MEM, HPDF_GetErrorDetail(doc), &error);
    }
    return object != nullptr;
  }

  void write_content(const char* operators) {
    ok(HPDF_Stream_WriteStr(static_cast<HPDF_PageAttr>(page->attr)->stream, operators));
  }

  // The catalogue's optional content properties: every group, shown, listed in page order.
  void set_up_layers() {
    HPDF_Dict properties = HPDF_Dict_New(doc->mmgr);
    if (!made(properties) || !ok(HPDF_Dict_Add(doc->catalog, "OCProperties", properties))) return;
    HPDF_Array groups = HPDF_Array_New(doc->mmgr);
    if (!made(groups) || !ok(HPDF_Dict_Add(properties, "OCGs", groups))) return;
    HPDF_Dict configuration = HPDF_Dict_New(doc->mmgr);
    if (!made(configuration) || !ok(HPDF_Dict_Add(properties, "D", configuration))) return;
    HPDF_Array order = HPDF_Array_New(doc->mmgr);
    if (!made(order) || !ok(HPDF_Dict_Add(configuration, "Order", order))) return;
    layers = groups;
    layer_order = order;
  }

  // Opens the current page's layer: a group of its own, named in the page's resources, and the
  // page's content marked as belonging to it up to `end_layer`.
  void begin_layer(std::string_view name) {
    if (failed() || page == nullptr || layers == nullptr) return;
    HPDF_Dict group = HPDF_Dict_New(doc->mmgr);
    // Indirect, so that both lists and the page refer to the one group.
    if (!made(group) || !ok(HPDF_Xref_Add(doc->xref, group))) return;
    const std::string name_text(name);
    HPDF_String group_name = HPDF_String_New(doc->mmgr, name_text.c_str(), nullptr);
    if (!made(group_name) || !ok(HPDF_Dict_AddName(group, "Type", "OCG")) ||
        !ok(HPDF_Dict_Add(group, "Name", group_name)) || !ok(HPDF_Array_Add(layers, group)) ||
        !ok(HPDF_Array_Add(layer_order, group)))
      return;
    auto* resources = static_cast<HPDF_Dict>(HPDF_Dict_GetItem(page, "Resources", HPDF_OCLASS_DICT));
    HPDF_Dict page_layers = HPDF_Dict_New(doc->mmgr);
    if (!made(resources) || !made(page_layers) || !ok(HPDF_Dict_Add(resources, "Properties", page_layers)) ||
        !ok(HPDF_Dict_Add(page_layers, kLayerResource, group)))
      return;
    write_content(kLayerBegin);
    layer_open = true;
  }

  void end_layer() {
    if (!layer_open || failed()) return;
    write_content(kLayerEnd);
    layer_open = false;
  }

  std::string error_text() const {
    if (doc == nullptr) return "PDF writer error: the document could not be created";
    return fmt::format("PDF writer error 0x{:04X} (detail {})", static_cast<unsigned>(error.code),
                       static_cast<unsigned>(error.detail));
  }
};

PdfDocument::PdfDocument(std::string_view title, std::string_view first_layer) : impl_(std::make_unique<Impl>()) {
  impl_->doc = HPDF_New(&Impl::on_error, &impl_->error);
  if (impl_->doc == nullptr) return;
  impl_->doc->pdf_version = HPDF_VER_15;  // the first version with optional content
  HPDF_SetCompressionMode(impl_->doc, HPDF_COMP_ALL);
  // The title goes through libharu's UTF-8 encoder, written as Unicode; the page texts use the
  // fonts' own single-byte encoding.
  HPDF_UseUTFEncodings(impl_->doc);
  HPDF_SetCurrentEncoder(impl_->doc, "UTF-8");
  const std::string title_text = fitting_title(title);
  HPDF_SetInfoAttr(impl_->doc, HPDF_INFO_TITLE, title_text.c_str());
  impl_->regular = HPDF_GetFont(impl_->doc, "Helvetica", "WinAnsiEncoding");
  impl_->bold = HPDF_GetFont(impl_->doc, "Helvetica-Bold", "WinAnsiEncoding");
  impl_->set_up_layers();
  add_page(first_layer);
}

PdfDocument::~PdfDocument() {
  if (impl_->doc != nullptr) HPDF_Free(impl_->doc);
}

void PdfDocument::add_page(std::string_view layer) {
  ++pages_;
  if (impl_->failed()) return;
  impl_->end_layer();
  impl_->page = HPDF_AddPage(impl_->doc);
  if (impl_->page == nullptr) return;
  HPDF_Page_SetWidth(impl_->page, kPageWidthMm * kPointsPerMm);
  HPDF_Page_SetHeight(impl_->page, kPageHeightMm * kPointsPerMm);
  impl_->begin_layer(layer);
}

void PdfDocument::text(PdfFont font, float size_pt, float x_mm, float y_mm, std::string_view utf8) {
  if (impl_->failed() || impl_->page == nullptr) return;
  std::string& encoded = impl_->encoded;
  encoded.clear();
  append_winansi(encoded, utf8);
  HPDF_Page page = impl_->page;
  HPDF_Page_BeginText(page);
  HPDF_Page_SetFontAndSize(page, font == PdfFont::Bold ? impl_->bold : impl_->regular, size_pt);
  if (encoded.size() < kLongestString) {
    HPDF_Page_TextOut(page, x_mm * kPointsPerMm, y_mm * kPointsPerMm, encoded.c_str());
  } else {
    // Still one line: each piece starts where the one before it ended.
    HPDF_Page_MoveTextPos(page, x_mm * kPointsPerMm, y_mm * kPointsPerMm);
    std::string piece;
    for (std::size_t at = 0; at < encoded.size(); at += kLongestString) {
      piece.assign(encoded, at, kLongestString);
      HPDF_Page_ShowText(page, piece.c_str());
    }
  }
  HPDF_Page_EndText(page);
}

std::expected<std::string, std::string> PdfDocument::save() {
  impl_->end_layer();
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
