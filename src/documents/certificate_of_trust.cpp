#include "documents/certificate_of_trust.h"

#include <fmt/format.h>

#include "documents/page_flow.h"
#include "documents/page_width.h"
#include "documents/pdf_writer.h"
#include "documents/text_layout.h"

namespace brindlemar {

namespace {

constexpr std::string_view kConfirmation =
    "The undersigned certifies that the Trust is in full force and has not been revoked, modified, or "
    "amended in any manner that would cause the representations in this Certificate to be incorrect.";

// No line of the flowing part is drawn below this; the Trust Agreement keeps the same margin.
constexpr float kBottomMarginMm = 30;
// Sections 10 and 11 are each kept on one page: they start a new one when less remains.
constexpr float kKeepTogetherMm = 80;

}  // namespace

std::vector<std::string> wrap_certificate_text(std::string_view text) { return wrap_words(text, 55); }

void lay_out_certificate(const CertificatePdfData& data, std::string_view issued_on, PdfCanvas& pdf) {
  using enum PdfFont;
  // Every line flows: each goes on a new page when it would fall below the margin. A text too
  // wide for the page goes on in lines `continued` below, and `step` is the distance from its
  // last line to the next text; a certificate whose texts fit keeps the places of sections 1 to
  // 4 it has always had on the first page.
  PageFlow flow(pdf);
  const auto flowing = [&](PdfFont font, float size, float x, std::string_view text, float step, float continued = 5) {
    const auto lines = fit_to_page(text, font, size, x);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      flow.break_below(kBottomMarginMm);
      flow.draw(font, size, x, lines[i]);
      flow.y -= i + 1 < lines.size() ? continued : step;
    }
  };
  const auto heading = [&](std::string_view text) { flowing(Bold, 11, 20, text, 6, 6); };
  const auto line = [&](std::string_view text, float step) { flowing(Regular, 10, 20, text, step); };

  flow.y = 260;
  flowing(Bold, 16, 55, "CERTIFICATE OF TRUST", 12);
  heading("1. TRUST NAME AND DATE");
  line(fmt::format("{} (the \"Trust\") was established on {} under the laws of {}.", data.trust_name, data.trust_date,
                   data.governing_state),
       10);
  heading("2. SETTLOR/GRANTOR");
  line(data.grantor_address.empty() ? data.grantor_name
                                    : fmt::format("{}, {}", data.grantor_name, data.grantor_address),
       10);
  heading("3. CURRENTLY ACTING TRUSTEE(S)");
  line(data.trustee_address.empty() ? data.trustee_name
                                    : fmt::format("{} - {}", data.trustee_name, data.trustee_address),
       8);
  line(fmt::format("Successor Trustee: {}", data.successor_name), 10);
  heading("4. REVOCABILITY");
  line(fmt::format("This is a {} trust.", data.revocability), 6);
  line(fmt::format("Person(s) holding power to revoke: {}", data.revoke_holder), 10);
  heading("5. TRUSTEE POWERS (relevant to this transaction)");

  for (const auto& text : wrap_certificate_text(data.powers_text)) flowing(Regular, 10, 23, text, 5);
  flow.y -= 8;
  const auto section = [&](std::string_view title, std::string_view text) {
    flowing(Bold, 11, 20, title, 6);
    flowing(Regular, 10, 20, text, 10);
  };
  section("6. CO-TRUSTEE AUTHORITY", data.co_trustee_text);
  section("7. TAX IDENTIFICATION NUMBER", data.tax_id_text);
  section("8. MANNER OF TAKING TITLE", data.title_text);
  flowing(Bold, 11, 20, "9. CONFIRMATION", 6);
  const auto confirmation = wrap_certificate_text(kConfirmation);
  for (std::size_t i = 0; i < confirmation.size(); ++i)
    flowing(Regular, 9, 20, confirmation[i], i + 1 < confirmation.size() ? 4 : 8);

  flow.break_below(kKeepTogetherMm);
  flowing(Bold, 11, 20, "10. TRUST DETAILS", 6);
  flowing(Regular, 9, 20, fmt::format("Trust ID: {}", data.trust_id), 5);
  flowing(Regular, 9, 20, fmt::format("Date Issued: {}", issued_on), 15);

  // The notary's page of a two-page certificate has always been named "Page 3", also when
  // section 10 stayed on the first page; certificates already issued carry that name.
  flow.break_below(kKeepTogetherMm, pdf.page_count() == 1 ? "Page 3" : flow.next_page_layer());
  flowing(Bold, 11, 20, "11. NOTARY ACKNOWLEDGMENT", 8);
  flowing(Regular, 9, 20, "State of _______, County of _______", 5);
  flowing(Regular, 9, 20, "Subscribed and sworn to before me this ___ day of __________, 20__", 8);
  flowing(Regular, 9, 20, "Notary Public: ________________________", 5);
  flowing(Regular, 9, 20, "My Commission Expires: ________________", 12);
  flowing(Regular, 10, 20, "Trustee Signature: _____________________  Date: _______", 6);
  flowing(Regular, 10, 20, "Printed Name: __________________________", 0);
}

std::expected<std::string, std::string> build_certificate_pdf(const CertificatePdfData& data,
                                                              std::string_view issued_on) {
  PdfDocument pdf(fmt::format("{} - Certificate of Trust", data.trust_name), "Layer 1");
  lay_out_certificate(data, issued_on, pdf);
  return pdf.save();
}

}  // namespace brindlemar
