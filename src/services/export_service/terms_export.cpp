/*
 * Exports a trust's terms as a PDF or DOCX agreement, as a JSON file, or as JSON text handed back
 * to the caller. The two agreement formats share one routine and differ in asset query, document
 * builder and audit entry, while both JSON exports share one serializer. Each export works inside
 * a single db.read call and assembles the terms before it loads the trust. The exports that write
 * a file do so after all content is ready, and log the audit entry after the write.
 */
#include "services/export_service/terms_export.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "db/audit_log.h"
#include "db/rows.h"
#include "db/statement.h"
#include "documents/trust_agreement.h"
#include "encryption/personal_masks.h"
#include "encryption/secret_text.h"
#include "models/json_text.h"
#include "models/timestamp.h"
#include "platform/files.h"
#include "services/output_files.h"
#include "services/terms_service/filled_terms.h"
#include "services/trust_service/trust_records.h"

namespace brindlemar {

namespace {

// The two documents read the same asset columns in a different order.
struct AssetQuery {
  // The column numbers count from zero and belong to this exact SELECT list; reordering the
  // columns means changing the numbers with them.
  std::string_view sql;
  int account_column;
  int institution_column;
};
// Here account_number is column 4 and institution column 5. The first four columns sit at the same
// places in both queries, so read_export_asset_row reads them by fixed number.
constexpr AssetQuery kPdfAssets{
    "SELECT name, type, description, value, account_number, institution FROM assets WHERE trust_id = ?1", 4, 5};
// Institution and account number trade places compared with the PDF query, hence 5 and 4. Mixing
// up the two would send the institution through the masking and print the account number as it is
// stored.
constexpr AssetQuery kDocxAssets{
    "SELECT name, type, description, value, institution, account_number FROM assets WHERE trust_id = ?1", 5, 4};
constexpr std::string_view kDocumentsSql = "SELECT name, type FROM documents WHERE trust_id = ?1";

enum class AgreementFormat { Pdf, Docx };

// A row with any column that cannot be read is left out of the document (RowRule::Skip).
std::expected<ExportAsset, std::string> read_export_asset_row(const Statement& stmt, const AssetQuery& query,
                                                              bool reveal) {
  auto name = stmt.text(0);
  if (!name) return std::unexpected(std::move(name.error()));
  auto type = stmt.text(1);
  if (!type) return std::unexpected(std::move(type.error()));
  // The description does not go into the asset, but an unreadable one still drops the row. An
  // optional read has two layers: the outer one reports a failed read, the inner one tells whether
  // there is a value.
  auto description = stmt.optional_text(2);
  if (!description) return std::unexpected(std::move(description.error()));
  auto value = stmt.optional_double(3);
  if (!value) return std::unexpected(std::move(value.error()));
  auto account = stmt.optional_text(query.account_column);
  if (!account) return std::unexpected(std::move(account.error()));
  auto institution = stmt.optional_text(query.institution_column);
  if (!institution) return std::unexpected(std::move(institution.error()));
  ExportAsset asset{
      .value = *value, .name = std::move(*name), .type = std::move(*type), .institution = std::move(*institution)};
  // A missing account number stays unset instead of becoming an empty text. A present one passes
  // through printed_personal_value, so reveal decides how it is shown.
  if (*account) asset.account_number = printed_personal_value(**account, reveal);
  return asset;
}

// Both columns are required: a document whose name or type cannot be read is skipped by the
// caller's row rule, and the others are still listed.
std::expected<ExportDocument, std::string> read_export_document_row(const Statement& stmt) {
  auto name = stmt.text(0);
  if (!name) return std::unexpected(std::move(name.error()));
  auto type = stmt.text(1);
  if (!type) return std::unexpected(std::move(type.error()));
  return ExportDocument{std::move(*name), std::move(*type)};
}

// Holds the trust beside terms that were already filled with the caller's reveal choice, so later
// steps must not treat the terms as masked by default.
struct FilledTrust {
  Trust trust;
  std::string terms;
};

// The filled terms first, then the trust: a failing terms build is the answer even for a trust
// that exists.
std::expected<FilledTrust, std::string> read_filled_trust(sqlite3* conn, std::string_view trust_id, bool reveal) {
  auto terms = generate_filled_terms(conn, trust_id, reveal);
  if (!terms) return std::unexpected(terms.error());
  auto trust = load_trust(conn, trust_id);
  if (!trust) return std::unexpected(trust.error());
  return FilledTrust{std::move(*trust), std::move(*terms)};
}

// The format picks the query, the builder and the audit wording; everything else is common to
// both. An error at any stage before the write returns without creating the file.
std::expected<std::string, std::string> export_trust_agreement(Database& db, AgreementFormat format,
                                                               const std::string& trust_id,
                                                               const std::string& output_path, bool include_assets,
                                                               bool include_documents, bool reveal) {
  return db.read([&](sqlite3* conn) -> std::expected<std::string, std::string> {
    auto filled = read_filled_trust(conn, trust_id, reveal);
    if (!filled) return std::unexpected(filled.error());
    // Refers into filled, which has to stay alive until the end. Only the terms are moved out of
    // it below, so the trust's fields remain usable.
    const Trust& trust = filled->trust;

    // A missing state becomes "Unknown" and a missing effective date an empty text. The include
    // flags travel with the document, so a requested section without rows has its flag set and an
    // empty list.
    TrustAgreement doc{.trust_name = trust.name,
                       .state = trust.state.value_or("Unknown"),
                       .trust_type = trust.type,
                       .effective_date = trust.effective_date.value_or(std::string()),
                       .terms = std::move(filled->terms),
                       .include_assets = include_assets,
                       .include_documents = include_documents,
                       .generated_on = today_utc()};
    if (include_assets) {
      // Query text and column numbers are chosen together as one object, which keeps them matched.
      const AssetQuery& query = format == AgreementFormat::Pdf ? kPdfAssets : kDocxAssets;
      auto assets = read_rows(conn, query.sql, {trust_id}, RowRule::Skip,
                              [&](const Statement& s) { return read_export_asset_row(s, query, reveal); });
      // Two kinds of failure are kept apart: a single unreadable row is skipped, while an error of
      // the read as a whole ends the export.
      if (!assets) return std::unexpected(assets.error());
      doc.assets = std::move(*assets);
    }
    // Document rows carry just a name and a type, so reveal plays no part here.
    if (include_documents) {
      auto documents = read_rows(conn, kDocumentsSql, {trust_id}, RowRule::Skip, read_export_document_row);
      if (!documents) return std::unexpected(documents.error());
      doc.documents = std::move(*documents);
    }

    auto bytes = format == AgreementFormat::Pdf ? build_trust_agreement_pdf(doc) : build_trust_agreement_docx(doc);
    if (!bytes) return std::unexpected(bytes.error());
    // The terms and any asset rows inside these bytes already follow the reveal choice; nothing is
    // masked at this point or later.
    if (auto written = write_file(output_path, *bytes, FileMode::Shared, write_guards(conn)); !written)
      return std::unexpected(written.error());
    if (format == AgreementFormat::Pdf)
      (void)log_audit(conn, trust_id, "export", "terms_pdf", trust_id,
                      fmt::format("Exported terms PDF: {}", output_path));
    else
      (void)log_audit(conn, trust_id, "export", "terms_docx", trust_id,
                      fmt::format("Exported terms DOCX: {}", output_path));
    return output_path;
  });
}

// The `TermsJson` object in its pretty form.
std::string terms_json_text(const Trust& trust, std::string_view trust_id, std::string terms) {
  // Revealed terms hold decrypted personal details: the text is written at a size it never
  // outgrows (every character escaped as \u00XX at worst) and the tree's copy is wiped.
  std::size_t bound = 512 + terms.size() * 6 + trust_id.size() * 6 + trust.name.size() * 6 + trust.type.size() * 6 +
                      (trust.state ? trust.state->size() * 6 : 0);
  // The size bound above reads terms.size(), so it must be computed before the terms are moved
  // into the tree. Both branches for the state are wrapped as JSON values to share one type, and a
  // missing state is written as null.
  nlohmann::json object = {
      {"generated_at", now_rfc3339()}, {"state", trust.state ? nlohmann::json(*trust.state) : nlohmann::json(nullptr)},
      {"terms", std::move(terms)},     {"trust_id", trust_id},
      {"trust_name", trust.name},      {"trust_type", trust.type},
  };
  wipe_text(terms);
  std::string text;
  // Must come before the writing. With 1000 bytes of terms, a 36-byte id, a 10-byte name, a 4-byte
  // type and no state, the bound is 512 + 6000 + 216 + 60 + 24 = 6812.
  text.reserve(bound);
  write_json_value_pretty(text, object);
  // Covers the tree alone. The returned text still holds the terms, and wiping it is left to the
  // caller, as export_terms_json_to_file does.
  wipe_json_strings(object);
  return text;
}

}  // namespace

// An include option that is not given counts as false, so assets and documents appear in the
// agreement when asked for explicitly.
std::expected<std::string, std::string> export_terms_pdf(Database& db, std::string trust_id, std::string output_path,
                                                         std::optional<bool> include_assets,
                                                         std::optional<bool> include_documents, bool reveal) {
  return export_trust_agreement(db, AgreementFormat::Pdf, trust_id, output_path, include_assets.value_or(false),
                                include_documents.value_or(false), reveal);
}

std::expected<std::string, std::string> export_terms_docx(Database& db, std::string trust_id, std::string output_path,
                                                          std::optional<bool> include_assets,
                                                          std::optional<bool> include_documents, bool reveal) {
  return export_trust_agreement(db, AgreementFormat::Docx, trust_id, output_path, include_assets.value_or(false),
                                include_documents.value_or(false), reveal);
}

// Takes its terms from document_raw_terms, not from the filled terms of the other exports, and so
// has no reveal choice. It writes neither a file nor an audit entry.
std::expected<std::string, std::string> export_terms_json(Database& db, std::string trust_id) {
  return db.read([&](sqlite3* conn) -> std::expected<std::string, std::string> {
    // The terms first: a failing assembly is the answer even when the trust exists.
    auto terms = document_raw_terms(conn, trust_id);
    if (!terms) return std::unexpected(terms.error());
    auto trust = load_trust(conn, trust_id);
    if (!trust) return std::unexpected(trust.error());
    return terms_json_text(*trust, trust_id, std::move(*terms));
  });
}

std::expected<std::string, std::string> export_terms_json_to_file(Database& db, std::string trust_id,
                                                                  std::string output_path, bool reveal) {
  return db.read([&](sqlite3* conn) -> std::expected<std::string, std::string> {
    auto filled = read_filled_trust(conn, trust_id, reveal);
    if (!filled) return std::unexpected(filled.error());
    std::string text = terms_json_text(filled->trust, trust_id, std::move(filled->terms));
    // Declared right after the text and before the write, so the wipe runs on the failing return
    // as well as on success, and before the string itself is destroyed.
    WipeOnExit wipe_text_on_exit{text};
    if (auto written = write_file(output_path, text, FileMode::Shared, write_guards(conn)); !written)
      return std::unexpected(written.error());
    (void)log_audit(conn, trust_id, "export", "terms_json", trust_id,
                    fmt::format("Exported terms JSON: {}", output_path));
    return output_path;
  });
}

}  // namespace brindlemar
