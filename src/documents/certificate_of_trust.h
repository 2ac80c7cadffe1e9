// The Certificate of Trust as a PDF: a title, eleven numbered sections, lines for a notary and
// the trustee's signature. Sections 1 to 4 stand at their fixed places on the first page while
// their texts fit the page's width; all lines flow, onto new pages where they reach the bottom
// margin, so a long powers text takes more pages and a usual one gives two. A text too wide for
// the page (a long name or address, a long word) goes on in the lines below it (page_width.h).
// The texts arrive finished; this unit only places them.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace brindlemar {

struct CertificatePdfData {
  std::string trust_name;
  std::string trust_type;  // decides nothing here; not printed
  std::string governing_state;
  std::string trust_date;
  std::string trustee_name;
  std::string trustee_address;
  std::string successor_name;
  std::string grantor_name;
  std::string grantor_address;
  std::string revocability;
  std::string revoke_holder;
  std::string powers_text;
  std::string co_trustee_text;
  std::string tax_id_text;
  std::string title_text;
  std::string trust_id;
  std::string output_path;  // where the file goes; not printed
};

// The certificate's wrap: lines of at most 55 bytes, a longer word cut at 55 bytes.
std::vector<std::string> wrap_certificate_text(std::string_view text);

class PdfCanvas;
// Draws the certificate on `canvas`, whose first page is current and empty.
void lay_out_certificate(const CertificatePdfData& data, std::string_view issued_on, PdfCanvas& canvas);

// The finished PDF, dated `issued_on` ("%Y-%m-%d"), or the writer's error text.
std::expected<std::string, std::string> build_certificate_pdf(const CertificatePdfData& data,
                                                              std::string_view issued_on);

}  // namespace brindlemar
