// Trust names, party names, addresses and powers of any length and word length, in
// the terms PDF and the certificate of trust, as the page exports them. What must hold for every
// generated trust, read back from the PDF itself with `pdftotext -bbox` (not from the layout):
//   - every word is drawn inside its page box;
//   - all of each field's text comes back, in order: a field too long for its line goes on in
//     the lines below, and a word wider than the line is cut across lines.
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "documents/text_layout.h"
#include "documents/winansi_text.h"
#include "explore/explore_property.h"
#include "support/document_tools.h"
#include "support/sqlite_file.h"
#include "support/test_db.h"

namespace brindlemar::test {
namespace pdf_text {

namespace fs = std::filesystem;
using nlohmann::json;

// The characters fields are made of: the widest and narrowest of the built-in fonts among them,
// letters outside ASCII that the fonts hold (two of them from 0x80..0x9F), and letters they do
// not hold, which are drawn in their Latin form.
const std::vector<std::string>& letters() {
  static const std::vector<std::string> all = [] {
    std::vector<std::string> out;
    for (const char* s : {"a",
                          "e",
                          "i",
                          "l",
                          "m",
                          "n",
                          "o",
                          "r",
                          "s",
                          "t",
                          "W",
                          "M",
                          "@",
                          "%",
                          "&",
                          "A",
                          "B",
                          "O",
                          "Q",
                          "1",
                          "0",
                          "-",
                          ".",
                          ",",
                          "'",
                          "\xc3\xa9",
                          "\xc3\x9f",
                          "\xc3\x86",
                          "\xe2\x82\xac",
                          "\xe2\x80\x94",
                          "\xc5\x82",
                          "\xd0\x96"})
      out.emplace_back(s);
    return out;
  }();
  return all;
}

rc::Gen<std::string> word() {
  const auto length = rc::gen::weightedOneOf<int>({{6, rc::gen::inRange(1, 12)}, {1, rc::gen::inRange(12, 140)}});
  return rc::gen::mapcat(length, [](int n) {
    return rc::gen::map(rc::gen::container<std::vector<std::string>>(static_cast<std::size_t>(n),
                                                                     rc::gen::elementOf(letters())),
                        [](const std::vector<std::string>& cs) {
                          std::string w;
                          for (const std::string& c : cs) w += c;
                          return w;
                        });
  });
}

// Words joined by single spaces; at least one word.
rc::Gen<std::string> field(int most_words) {
  return rc::gen::mapcat(rc::gen::inRange(1, most_words + 1), [](int n) {
    return rc::gen::map(rc::gen::container<std::vector<std::string>>(static_cast<std::size_t>(n), word()),
                        [](const std::vector<std::string>& ws) {
                          std::string f;
                          for (const std::string& w : ws) f += (f.empty() ? "" : " ") + w;
                          return f;
                        });
  });
}

// The text as the PDF holds it, back in UTF-8: what the fonts cannot hold in its Latin form.
std::string as_drawn(std::string_view utf8) {
  // Windows-1252 0x80..0x9F; the five it leaves unassigned are never written.
  static constexpr char32_t high[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                        0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
  std::string out;
  for (const char byte : to_winansi(utf8)) {
    const auto b = static_cast<unsigned char>(byte);
    const char32_t c = b < 0x80 ? b : b < 0xA0 ? high[b - 0x80] : b;
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::string without_spaces(std::string_view text) {
  std::string out;
  for (const char c : text)
    if (c != ' ') out += c;
  return out;
}

// Every word inside its page box, and each field's text in the words read in order.
void check_pdf(const fs::path& pdf, const std::vector<std::string>& fields) {
  const std::vector<testing::PdfWord> words = testing::pdf_words(pdf);
  RC_ASSERT(!words.empty());
  if (const std::string outside = testing::pdf_word_outside_page(words); !outside.empty())
    RC_FAIL(fmt::format("{}: a word outside its page: {}", pdf.filename().string(), outside));
  std::string all;
  for (const testing::PdfWord& w : words) all += w.text;
  for (const std::string& f : fields)
    if (all.find(without_spaces(as_drawn(f))) == std::string::npos)
      RC_FAIL(fmt::format("{}: text not read back: {}", pdf.filename().string(), f));
}

struct TrustCase {
  std::string trust_name, grantor, grantor_address, trustee, trustee_address, successor;
  std::vector<std::string> powers;
};

void export_and_check(const TrustCase& c) {
  testing::TestApp app;
  const auto call = [&](std::string_view command, const json& args) {
    const Reply reply = app.call(command, args);
    RC_ASSERT(reply.ok);
    return json::parse(reply.text);
  };
  const std::string trust =
      call("create_trust", {{"name", c.trust_name}, {"trustType", "living"}, {"state", "CA"}})["id"];
  const auto party = [&](const char* kind, const std::string& name, json data) {
    call("create_entity", {{"entityType", kind}, {"trustId", trust}, {"name", name}, {"data", std::move(data)}});
  };
  party("grantor", c.grantor, {{"address", c.grantor_address}});
  party("trustee", c.trustee, {{"role", "primary"}, {"address", c.trustee_address}});
  party("trustee", c.successor, {{"role", "successor"}});
  call("set_export_reveal", {{"reveal", true}});

  const fs::path certificate = app.dir() / "certificate.pdf";
  call("export_certificate_pdf",
       {{"trustId", trust}, {"outputPath", certificate.string()}, {"selectedPowers", c.powers}});
  std::vector<std::string> fields = {c.trust_name, c.grantor,         c.grantor_address,
                                     c.trustee,    c.trustee_address, c.successor};
  fields.insert(fields.end(), c.powers.begin(), c.powers.end());
  check_pdf(certificate, fields);

  // The terms are the catalogue's clauses with the parties' names filled in: every line of them,
  // as the JSON export gives them, comes back from the PDF.
  const fs::path agreement = app.dir() / "terms.pdf";
  call("export_terms_pdf", {{"trustId", trust}, {"outputPath", agreement.string()}});
  const fs::path terms_json = app.dir() / "terms.json";
  call("export_terms_json_to_file", {{"trustId", trust}, {"outputPath", terms_json.string()}});
  const std::string terms = json::parse(testing::read_file_bytes(terms_json))["terms"];
  std::vector<std::string> terms_fields = {c.trust_name};
  for (const std::string_view line : split_lines(terms))
    if (!is_blank(line)) terms_fields.emplace_back(line);
  check_pdf(agreement, terms_fields);
}

TEST(PdfTextProperty, EveryGlyphInsideItsPageAndAllTextBack) {
  check_property("pdf text of any length", 30, [] {
    TrustCase c;
    c.trust_name = *field(12);
    c.grantor = *field(6);
    c.grantor_address = *field(12);
    c.trustee = *field(6);
    c.trustee_address = *field(12);
    c.successor = *field(6);
    c.powers = *rc::gen::container<std::vector<std::string>>(*rc::gen::inRange(1, 4), field(20));
    RC_LOG() << json{{"trust", c.trust_name},
                     {"grantor", c.grantor},
                     {"grantor_address", c.grantor_address},
                     {"trustee", c.trustee},
                     {"trustee_address", c.trustee_address},
                     {"successor", c.successor},
                     {"powers", c.powers}}
                    .dump()
             << "\n";
    export_and_check(c);
  });
}

}  // namespace pdf_text
}  // namespace brindlemar::test
