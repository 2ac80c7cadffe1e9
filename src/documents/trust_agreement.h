// The Trust Agreement document of a trust: title block, the terms line by line, on request the
// assets in lettered schedules and the documents as an exhibit, and the generated line. The PDF
// places every line on US Letter pages (wrapping body text, breaking pages itself); the DOCX
// gives the same content as a flow of paragraphs. Both are built in memory from finished texts.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brindlemar {

struct ExportAsset {
  std::optional<double> value;  // in cents
  std::string name;
  std::string type;            // chooses the schedule
  std::string account_number;  // as printed; empty: no account line
  std::optional<std::string> institution;
};

struct ExportDocument {
  std::string name;
  std::string type;
};

struct TrustAgreement {
  std::string trust_name;
  std::string state;  // "Unknown" when the trust has none
  std::string trust_type;
  std::string effective_date;  // empty: no date line
  std::string terms;
  std::vector<ExportAsset> assets;
  std::vector<ExportDocument> documents;
  bool include_assets = false;
  bool include_documents = false;
  std::string generated_on;  // the date of the generated line, "%Y-%m-%d"
};

// The rule under the title block: 40 box-drawing horizontals.
inline constexpr std::string_view kRuleText =
    "\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500"
    "\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500"
    "\u2500\u2500\u2500\u2500";

// A line equal to its full upper-case form that is under 50 bytes or ends in ':'.
bool is_terms_heading(std::string_view line);
// A body line in pieces of at most 80 bytes (a longer word cut at 80 bytes; the DOCX keeps it
// whole and leaves the wrapping to the word processor).
std::vector<std::string> wrap_terms_line(std::string_view line);
// "SCHEDULE A - REAL PROPERTY" .. "SCHEDULE E - OTHER ASSETS" by asset type key.
std::string_view asset_schedule_title(std::string_view type);
// "{name} {value part}", the value part " - $12.34" or empty.
std::string asset_line(const ExportAsset& asset);

class PdfCanvas;
// Draws the document on `canvas`, whose first page is current and empty.
void lay_out_trust_agreement(const TrustAgreement& doc, PdfCanvas& canvas);

std::expected<std::string, std::string> build_trust_agreement_pdf(const TrustAgreement& doc);
std::expected<std::string, std::string> build_trust_agreement_docx(const TrustAgreement& doc);

}  // namespace brindlemar
