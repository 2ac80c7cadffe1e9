/*
 * Renders the paragraphs into one XML string and zips it in memory with two fixed parts, which
 * tell a reader the parts' types and where the document is. `build_docx` drives it all:
 * `append_paragraph` writes the markup, with text passing through `xml_text`, and `add_part` hands
 * each part to libzip. The archive is written only at `zip_close`, so the strings must live until
 * then, and the bytes are read back from the target source afterwards.
 */
#include "documents/docx_writer.h"

#include <zip.h>

#include <cstdint>
#include <string_view>

#include <fmt/format.h>

#include "models/json_text.h"
#include "models/utf8.h"

namespace brindlemar {

namespace {

// The defaults go by file extension; the override gives the document part its own type. Its name
// must match the one used in `build_docx`, with a leading slash here and none there.
constexpr std::string_view kContentTypes =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Override PartName=\"/word/document.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
    "</Types>";

// A reader starts here to find the main document; the target is relative to the package root.
constexpr std::string_view kPackageRels =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
    "Target=\"word/document.xml\"/>"
    "</Relationships>";

constexpr std::string_view kDocumentOpen =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>";
constexpr std::string_view kDocumentClose = "</w:body></w:document>";

// XML 1.0's Char production, for the code point of a well-formed sequence.
bool xml_allows(std::uint32_t cp) {
  // Below space, only tab, line feed and carriage return may appear in XML 1.0.
  if (cp < 0x20) return cp == 0x9 || cp == 0xA || cp == 0xD;
  return cp != 0xFFFE && cp != 0xFFFF;
}

// Writes the size twice, since Word takes `w:szCs` for complex scripts such as Arabic: 12 pt gives
// 24 in both.
void append_size(std::string& out, int size_pt) {
  // Sizes are counted in half-points.
  fmt::format_to(std::back_inserter(out), "<w:sz w:val=\"{0}\"/><w:szCs w:val=\"{0}\"/>", size_pt * 2);
}

// The schema fixes the order of child elements: properties before the run, indent before alignment
// before mark properties, bold before size. Keep it when adding an element, or a strict reader may
// reject the file.
void append_paragraph(std::string& out, const DocxParagraph& p) {
  out.append("<w:p>");
  // The properties element is written only if something goes in it; a negative indent counts too.
  if (p.centered || p.left_indent_twips != 0 || p.mark_size_pt) {
    out.append("<w:pPr>");
    if (p.left_indent_twips != 0)
      fmt::format_to(std::back_inserter(out), "<w:ind w:left=\"{}\"/>", p.left_indent_twips);
    if (p.centered) out.append("<w:jc w:val=\"center\"/>");
    if (p.mark_size_pt) {
      out.append("<w:rPr>");
      append_size(out, *p.mark_size_pt);
      out.append("</w:rPr>");
    }
    out.append("</w:pPr>");
  }
  // Without a run the paragraph still takes up a line, which makes it usable as a spacer.
  if (p.run) {
    out.append("<w:r>");
    if (p.run->bold || p.run->size_pt) {
      out.append("<w:rPr>");
      if (p.run->bold) out.append("<w:b/>");
      if (p.run->size_pt) append_size(out, *p.run->size_pt);
      out.append("</w:rPr>");
    }
    out.append("<w:t xml:space=\"preserve\">");
    out.append(xml_text(p.run->text));
    out.append("</w:t></w:r>");
  }
  out.append("</w:p>");
}

// The message belongs to `error`, so it is copied into the result before the error is released.
std::string zip_error_text(zip_error_t* error) {
  return fmt::format("DOCX writer error: {}", zip_error_strerror(error));
}

// Adds one part; libzip copies nothing, so `bytes` must outlive the archive's close.
bool add_part(zip_t* archive, const char* name, std::string_view bytes, zip_error_t* error) {
  // The 0 tells libzip not to free the buffer, which stays the caller's.
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, error);
  if (source == nullptr) return false;
  if (zip_file_add(archive, name, source, ZIP_FL_ENC_UTF_8) < 0) {
    // The failure is recorded in the archive, which the caller discards, so its codes are copied
    // to `error` first.
    zip_error_set(error, zip_error_code_zip(zip_get_error(archive)), zip_error_code_system(zip_get_error(archive)));
    // On failure the source is still ours to free; after a successful add the archive owns it.
    zip_source_free(source);
    return false;
  }
  return true;
}

}  // namespace

std::string xml_text(std::string_view utf8) {
  // The loop advances by the sequence length, so it relies on well-formed text; a length of 0
  // would hold it in place.
  const std::string text = is_valid_utf8(utf8) ? std::string(utf8) : sanitize_utf8(utf8);
  std::string out;
  out.reserve(text.size() + 16);
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t len = utf8_sequence_length(text, i);
    const auto c = static_cast<unsigned char>(text[i]);
    if (len == 1) {
      switch (c) {
        case '&': out.append("&amp;"); break;
        case '<': out.append("&lt;"); break;
        case '>': out.append("&gt;"); break;
        case '"': out.append("&quot;"); break;
        // A raw carriage return would be folded into a line feed by any XML reader.
        case '\r': out.append("&#13;"); break;
        default:
          if (xml_allows(c)) out.push_back(static_cast<char>(c));
      }
    } else {
      // U+FFFE and U+FFFF are the only multi-byte code points XML forbids (surrogates are not
      // well-formed UTF-8 and never get here).
      const bool forbidden = len == 3 && c == 0xEF && static_cast<unsigned char>(text[i + 1]) == 0xBF &&
                             (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xBE;
      if (!forbidden) out.append(text, i, len);
    }
    i += len;
  }
  return out;
}

std::expected<std::string, std::string> build_docx(std::span<const DocxParagraph> paragraphs) {
  std::string document(kDocumentOpen);
  for (const auto& p : paragraphs) append_paragraph(document, p);
  document.append(kDocumentClose);

  zip_error_t error;
  zip_error_init(&error);
  struct ErrorGuard {
    zip_error_t* e;
    explicit ErrorGuard(zip_error_t* error) : e(error) {}
    ErrorGuard(const ErrorGuard&) = delete;
    ErrorGuard& operator=(const ErrorGuard&) = delete;
    ~ErrorGuard() { zip_error_fini(e); }
  } error_guard{&error};

  // An empty buffer source that libzip grows as the archive is written to it.
  zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
  if (target == nullptr) return std::unexpected(zip_error_text(&error));
  zip_t* archive = zip_open_from_source(target, ZIP_TRUNCATE, &error);
  if (archive == nullptr) {
    // A failed open has not taken the source over, and the guard below does not exist yet.
    zip_source_free(target);
    return std::unexpected(zip_error_text(&error));
  }
  // The archive releases one reference when closed or discarded; this second one keeps the bytes
  // alive and is dropped by the guard on every return.
  zip_source_keep(target);  // the built archive is read back from it after the close
  struct SourceGuard {
    zip_source_t* s;
    explicit SourceGuard(zip_source_t* source) : s(source) {}
    SourceGuard(const SourceGuard&) = delete;
    SourceGuard& operator=(const SourceGuard&) = delete;
    ~SourceGuard() { zip_source_free(s); }
  } source_guard{target};

  // The first failure skips the remaining parts, so `error` still describes it.
  if (!add_part(archive, "[Content_Types].xml", kContentTypes, &error) ||
      !add_part(archive, "_rels/.rels", kPackageRels, &error) ||
      !add_part(archive, "word/document.xml", document, &error)) {
    zip_discard(archive);
    return std::unexpected(zip_error_text(&error));
  }
  if (zip_close(archive) < 0) {
    // A failed close leaves the archive open, so it must be discarded, but only after copying the
    // message it owns.
    std::string text = fmt::format("DOCX writer error: {}", zip_strerror(archive));
    zip_discard(archive);
    return std::unexpected(std::move(text));
  }

  if (zip_source_open(target) < 0) return std::unexpected(zip_error_text(zip_source_error(target)));
  std::string bytes;
  char chunk[8192];
  for (;;) {
    // Reads until 0 is returned: 20000 bytes arrive as 8192, 8192 and 3616.
    const zip_int64_t n = zip_source_read(target, chunk, sizeof chunk);
    if (n < 0) {
      std::string text = zip_error_text(zip_source_error(target));
      zip_source_close(target);
      return std::unexpected(std::move(text));
    }
    if (n == 0) break;
    bytes.append(chunk, static_cast<std::size_t>(n));
  }
  zip_source_close(target);
  return bytes;
}

}  // namespace brindlemar
