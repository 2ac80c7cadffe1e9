/*
 * Gathers one trust's record and parties from the database and turns them into a certificate of
 * trust, as a PDF file or as returned text. Both entry points work inside a single db.read call,
 * return early when the trust cannot be loaded, and log the audit entry last, once the file is
 * written or the text is built. The PDF path takes the first trustee and grantor and one successor
 * name, while the text path reads the full party rows, filters them by role and masks them in
 * place before formatting. Date, powers, co-trustee sentence and tax identifier come from shared
 * helpers.
 */
#include "services/export_service/certificate_export.h"

#include <sqlite3.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "db/audit_log.h"
#include "documents/text_layout.h"
#include "encryption/personal_masks.h"
#include "models/timestamp.h"
#include "platform/files.h"
#include "services/export_service/certificate_data.h"
#include "services/output_files.h"
#include "services/terms_service/trust_parties.h"
#include "services/trust_service/trust_records.h"

namespace brindlemar {

namespace {

// Stands in for a missing trustee or grantor name in the PDF. It also reaches the default title
// and the revoke holder, which are built from those names.
constexpr std::string_view kNoParty = "_____________________";
// Used by joined_powers for an empty key list: a selection with nothing in it, or, in the text
// certificate, no selection and no acting trustee.
constexpr std::string_view kDefaultPowers = "Power to conduct financial transactions on behalf of the trust";

// A string member of the settings object text; nothing when the text is absent, is not JSON,
// or the member is missing or of another kind.
std::optional<std::string> settings_text(const std::optional<std::string>& settings, const char* key) {
  if (!settings) return std::nullopt;
  // The last argument turns exceptions off, so malformed text yields a discarded value, which then
  // fails the object check below instead of throwing.
  const auto parsed = nlohmann::json::parse(*settings, nullptr, false);
  if (!parsed.is_object()) return std::nullopt;
  const auto it = parsed.find(key);
  if (it == parsed.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// The established date wins over the effective date, so a trust with both prints the established
// one. "N/A" appears when neither is set, and can then end up in the default title as well.
std::string trust_date(const Trust& trust) {
  if (trust.established_date) return *trust.established_date;
  if (trust.effective_date) return *trust.effective_date;
  return "N/A";
}

// The count covers trustees in the co-trustee role, not the primary one. A count of 2 gives "Any
// one (1) of the 2 co-trustee(s) may act independently", while zero or less gives the
// single-trustee wording.
std::string co_trustee_text(std::int64_t count) {
  if (count <= 0) return "N/A - Single trustee";
  return fmt::format("Any one (1) of the {} co-trustee(s) may act independently to exercise the powers of the trustee.",
                     count);
}

// The stored powers column as keys: split at commas, each piece trimmed, empty pieces kept.
std::vector<std::string> stored_power_keys(std::string_view powers) {
  std::vector<std::string> keys;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = powers.find(',', start);
    // For "tax_matters, borrow_money" the first comma is at 11, so the pieces are "tax_matters"
    // and " borrow_money", the latter trimmed. On the last piece comma is npos; the huge length
    // that results is cut by substr to the end of the text. The loop therefore yields at least one
    // key.
    keys.emplace_back(trim_white_space(powers.substr(start, comma - start)));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return keys;
}

// The PDF passes "; " as separator. The text certificate passes a line break with a bullet, which
// works because its template already prints the bullet before the first power.
std::string joined_powers(const std::vector<std::string>& keys, std::string_view separator) {
  if (keys.empty()) return std::string(kDefaultPowers);
  return fmt::format("{}", fmt::join(power_texts(keys), separator));
}

std::string tax_id_text(const Trust& trust, bool reveal) {
  // The identifier lives inside the trust's settings JSON, so absent or unparsable settings print
  // "N/A", just like a missing member.
  const auto stored = settings_text(trust.trust_settings, "tax_id");
  if (!stored) return "N/A";
  if (reveal) return printed_personal_value(*stored, true);
  // An identifier that does not decrypt shows no characters; an empty one still prints the
  // four asterisks of a short one.
  return stored->empty() ? mask_tax_id(*stored) : masked_personal_value(*stored);
}

std::string joined_lines(const std::vector<std::string>& lines, std::string_view fallback) {
  if (lines.empty()) return std::string(fallback);
  return fmt::format("{}", fmt::join(lines, "\n"));
}

// Works on both trustee and grantor rows, as they share these four field names. The fields are
// overwritten through pointers, so the stored values are gone from the row afterwards; the name
// stays readable.
template <class Row>
void mask_postal_details(Row& row) {
  for (std::string* field : {&row.address, &row.city, &row.state, &row.zip}) *field = masked_personal_value(*field);
}

}  // namespace

std::expected<std::string, std::string> write_certificate_pdf(const CertificatePdfData& data,
                                                              const WriteGuards& guards) {
  // The whole document is built in memory before the output path is touched, so a failing build
  // writes nothing.
  auto bytes = build_certificate_pdf(data, today_utc());
  if (!bytes) return std::unexpected(bytes.error());
  if (auto written = write_file(data.output_path, *bytes, FileMode::Shared, guards); !written)
    return std::unexpected(written.error());
  return data.output_path;
}

std::expected<std::string, std::string> export_certificate_pdf(Database& db, std::string trust_id,
                                                               std::string output_path,
                                                               std::optional<std::vector<std::string>> selected_powers,
                                                               bool reveal) {
  return db.read([&](sqlite3* conn) -> std::expected<std::string, std::string> {
    auto trust = load_trust(conn, trust_id);
    if (!trust) return std::unexpected(trust.error());

    CertificatePdfData data;
    data.trust_name = trust->name;
    data.trust_type = trust->type;
    // A missing state prints "N/A" here, whereas the trust agreement exports print "Unknown".
    data.governing_state = trust->state.value_or("N/A");
    data.trust_date = trust_date(*trust);
    const FirstParty trustee = first_acting_trustee(conn, trust_id);
    const FirstParty grantor = first_grantor(conn, trust_id);
    data.trustee_name = trustee.name.value_or(std::string(kNoParty));
    // The reveal flag reaches the PDF in three places: this address, the grantor's address and the
    // tax identifier. Names are printed either way.
    data.trustee_address = printed_personal_value(trustee.address, reveal);
    const std::string& stored_powers = trustee.powers;
    data.successor_name = successor_trustee_name(conn, trust_id).value_or("None designated");
    data.grantor_name = grantor.name.value_or(std::string(kNoParty));
    data.grantor_address = printed_personal_value(grantor.address, reveal);
    const std::int32_t co_trustees = co_trustee_count(conn, trust_id);

    data.revocability = is_revocable_trust_type(trust->type) ? "Revocable" : "Irrevocable";
    // Copies the grantor name, so it must come after that field is filled. With no grantor on a
    // revocable trust it shows the blank line of kNoParty.
    data.revoke_holder = is_revocable_trust_type(trust->type) ? data.grantor_name : "N/A";
    // An empty selection still counts as a selection: it gives the default sentence and does not
    // fall back to the stored powers. Those are read when no selection was passed at all.
    data.powers_text = joined_powers(selected_powers ? *selected_powers : stored_power_keys(stored_powers), "; ");
    data.co_trustee_text = co_trustee_text(co_trustees);
    data.tax_id_text = tax_id_text(*trust, reveal);
    // A title_format in the settings replaces the whole title and is printed as it stands, with no
    // substitution. The fallback reads three fields of data, so they have to be set above.
    data.title_text = settings_text(trust->trust_settings, "title_format")
                          .value_or(fmt::format("{}, Trustee of the {} dated {}", data.trustee_name, data.trust_name,
                                                data.trust_date));
    data.trust_id = trust_id;
    // output_path is emptied by this move; later steps, the audit text included, must use
    // data.output_path.
    data.output_path = std::move(output_path);

    // The audit entry follows a successful write, so a failed export leaves no entry. Its own
    // result is dropped, because the file already exists by then.
    auto written = write_certificate_pdf(data, write_guards(conn));
    if (!written) return std::unexpected(written.error());
    (void)log_audit(conn, trust_id, "export", "certificate_pdf", trust_id,
                    fmt::format("Exported certificate PDF: {}", data.output_path));
    return std::move(*written);
  });
}

std::expected<std::string, std::string> generate_certificate(Database& db, std::string trust_id,
                                                             std::optional<std::vector<std::string>> selected_powers) {
  return db.read([&](sqlite3* conn) -> std::expected<std::string, std::string> {
    auto trust = load_trust(conn, trust_id);
    if (!trust) return std::unexpected(trust.error());

    auto trustees = read_trustee_rows(conn, trust_id);
    if (!trustees) return std::unexpected(trustees.error());
    // Both lists point into *trustees. The masking further down is therefore visible through them,
    // and no row may be added or removed until the text is formatted.
    const auto acting = filter_acting_trustees(*trustees);
    const auto successors = filter_successor_trustees(*trustees);
    std::int64_t co_trustees = 0;
    for (const auto& row : *trustees) co_trustees += row.role == "co_trustee" ? 1 : 0;
    auto grantors = read_grantor_rows(conn, trust_id);
    if (!grantors) return std::unexpected(grantors.error());
    // The text certificate has no reveal choice: the parties' postal details are always masked.
    for (auto& row : *trustees) mask_postal_details(row);
    // Masking has to happen before the format calls below, which print whatever the rows hold at
    // that moment.
    for (auto& row : *grantors) mask_postal_details(row);

    const std::string date = trust_date(*trust);
    std::string title;
    // The title comes from the settings first, then from the first acting trustee, and without one
    // from the trust name and date alone.
    if (auto format = settings_text(trust->trust_settings, "title_format")) title = std::move(*format);
    else if (!acting.empty())
      title = fmt::format("{}, Trustee of the {} dated {}", acting.front().get().name, trust->name, date);
    else title = fmt::format("{} dated {}", trust->name, date);

    std::string revoke_holder = "N/A";
    if (is_revocable_trust_type(trust->type)) {
      // The views borrow the names held in the grantor rows and are joined at once. All grantors
      // are listed here, unlike in the PDF, which names the first.
      std::vector<std::string_view> names;
      for (const auto& grantor : *grantors) names.push_back(grantor.name);
      revoke_holder = fmt::format("{}", fmt::join(names, ", "));
    }

    // Stays empty when nothing was selected and no trustee is acting, which makes joined_powers
    // print its default sentence. Otherwise the first acting trustee's stored powers serve, and
    // those of further acting trustees are not read.
    std::vector<std::string> keys;
    if (selected_powers) keys = std::move(*selected_powers);
    else if (!acting.empty()) keys = stored_power_keys(acting.front().get().powers);

    // The fourteen placeholders are filled by position. Most arguments are plain texts, so two
    // swapped ones would still compile and print under the wrong heading; a new section needs its
    // argument at the matching place.
    std::string text = fmt::format(
        "CERTIFICATE OF TRUST\n"
        "\n"
        "1. TRUST NAME AND DATE\n"
        "   {} (the \"Trust\") was established on {} under the laws of {}.\n"
        "\n"
        "2. SETTLOR/GRANTOR\n"
        "   {}\n"
        "\n"
        "3. CURRENTLY ACTING TRUSTEE(S)\n"
        "   {}\n"
        "\n"
        "   Successor Trustee: {}\n"
        "\n"
        "4. REVOCABILITY\n"
        "   This is a {} trust.\n"
        "   Person(s) holding power to revoke: {}\n"
        "\n"
        "5. TRUSTEE POWERS (relevant to this transaction)\n"
        "   \u2022 {}\n"
        "\n"
        "6. CO-TRUSTEE AUTHORITY\n"
        "   {}\n"
        "\n"
        "7. TAX IDENTIFICATION NUMBER\n"
        "   {}\n"
        "\n"
        "8. MANNER OF TAKING TITLE\n"
        "   {}\n"
        "\n"
        "9. CONFIRMATION\n"
        "   The undersigned certifies that the Trust is in full force and has not been\n"
        "   revoked, modified, or amended in any manner that would cause the\n"
        "   representations in this Certificate to be incorrect.\n"
        "\n"
        "10. TRUST DETAILS\n"
        "    Trust ID: {}\n"
        "    Date Issued: {}\n"
        "\n"
        "11. NOTARY ACKNOWLEDGMENT\n"
        "\n"
        "    State of _______, County of _______\n"
        "    Subscribed and sworn to before me this ___ day of __________, 20__\n"
        "\n"
        "    Notary Public: ________________________\n"
        "    My Commission Expires: ________________\n"
        "\n"
        "    Trustee Signature: _____________________  Date: _______\n"
        "    Printed Name: __________________________\n",
        trust->name, date, trust->state.value_or("N/A"), joined_lines(format_grantor_lines(*grantors), "N/A"),
        joined_lines(format_trustee_lines(acting), "N/A"),
        joined_lines(format_party_address_lines(successors), "None designated"),
        is_revocable_trust_type(trust->type) ? "Revocable" : "Irrevocable", revoke_holder,
        joined_powers(keys, "\n   \u2022 "), co_trustee_text(co_trustees), tax_id_text(*trust, false), title, trust_id,
        today_utc());

    (void)log_audit(conn, trust_id, "create", "certificate", trust_id, "Generated enhanced certificate of trust");
    // Returned even if the audit entry could not be stored, since that result is discarded.
    return text;
  });
}

}  // namespace brindlemar
