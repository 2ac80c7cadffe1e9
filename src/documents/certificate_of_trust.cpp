#include "documents/certificate_of_trust.h"

#include <fmt/format.h>

#include "documents/pdf_writer.h"
#include "documents/text_layout.h"

namespace brindlemar {

namespace {

constexpr std::string_view kConfirmation =
    "The undersigned certifies that the Trust is in full force and has not been revoked, modified, or "
    "amended in any manner that would cause the representations in this Certificate to be incorrect.";

// Breaks to a new page, whose layer is named `layer`, when the running position is below 80 mm.
void break_point(PdfCanvas& pdf, float& y, std::string_view layer) {
  if (y < 80) {
    pdf.add_page(layer);
    y = 260;
  }
}

}  // namespace

std::vector<std::string> wrap_certificate_text(std::string_view text) { return wrap_words(text, 55); }

void lay_out_certificate(const CertificatePdfData& data, std::string_view issued_on, PdfCanvas& pdf) {
  using enum PdfFont;
  const auto heading = [&](float y, std::string_view text) { pdf.text(Bold, 11, 20, y, text); };
  const auto line = [&](float y, std::string_view text) { pdf.text(Regular, 10, 20, y, text); };

  pdf.text(Bold, 16, 55, 260, "CERTIFICATE OF TRUST");
  heading(248, "1. TRUST NAME AND DATE");
  line(242, fmt::format("{} (the \"Trust\") was established on {} under the laws of {}.", data.trust_name,
                        data.trust_date, data.governing_state));
  heading(232, "2. SETTLOR/GRANTOR");
  line(226, data.grantor_address.empty() ? data.grantor_name
                                         : fmt::format("{}, {}", data.grantor_name, data.grantor_address));
  heading(216, "3. CURRENTLY ACTING TRUSTEE(S)");
  line(210, data.trustee_address.empty() ? data.trustee_name
                                         : fmt::format("{} - {}", data.trustee_name, data.trustee_address));
  line(202, fmt::format("Successor Trustee: {}", data.successor_name));
  heading(192, "4. REVOCABILITY");
  line(186, fmt::format("This is a {} trust.", data.revocability));
  line(180, fmt::format("Person(s) holding power to revoke: {}", data.revoke_holder));
  heading(170, "5. TRUSTEE POWERS (relevant to this transaction)");

  float y = 164;
  for (const auto& text : wrap_certificate_text(data.powers_text)) {
    pdf.text(Regular, 10, 23, y, text);
    y -= 5;
  }
  y -= 8;
  const auto section = [&](std::string_view title, std::string_view text) {
    heading(y, title);
    y -= 6;
    line(y, text);
    y -= 10;
  };
  section("6. CO-TRUSTEE AUTHORITY", data.co_trustee_text);
  section("7. TAX IDENTIFICATION NUMBER", data.tax_id_text);
  section("8. MANNER OF TAKING TITLE", data.title_text);
  heading(y, "9. CONFIRMATION");
  y -= 6;
  const auto confirmation = wrap_certificate_text(kConfirmation);
  for (std::size_t i = 0; i < confirmation.size(); ++i) {
    pdf.text(Regular, 9, 20, y, confirmation[i]);
    y -= i + 1 < confirmation.size() ? 4 : 8;
  }

  // Each break point names its page itself, so the second page is "Page 2" or "Page 3".
  break_point(pdf, y, "Page 2");
  heading(y, "10. TRUST DETAILS");
  y -= 6;
  pdf.text(Regular, 9, 20, y, fmt::format("Trust ID: {}", data.trust_id));
  y -= 5;
  pdf.text(Regular, 9, 20, y, fmt::format("Date Issued: {}", issued_on));
  y -= 15;

  break_point(pdf, y, "Page 3");
  heading(y, "11. NOTARY ACKNOWLEDGMENT");
  y -= 8;
  const auto notary = [&](std::string_view text, float step) {
    pdf.text(Regular, 9, 20, y, text);
    y -= step;
  };
  notary("State of _______, County of _______", 5);
  notary("Subscribed and sworn to before me this ___ day of __________, 20__", 8);
  notary("Notary Public: ________________________", 5);
  notary("My Commission Expires: ________________", 12);
  line(y, "Trustee Signature: _____________________  Date: _______");
  y -= 6;
  line(y, "Printed Name: __________________________");
}

std::expected<std::string, std::string> build_certificate_pdf(const CertificatePdfData& data,
                                                              std::string_view issued_on) {
  PdfDocument pdf(fmt::format("{} - Certificate of Trust", data.trust_name), "Layer 1");
  lay_out_certificate(data, issued_on, pdf);
  return pdf.save();
}

}  // namespace brindlemar
