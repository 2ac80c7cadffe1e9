/*
 * Reads the stored versions of a trust's terms and puts an earlier one back as the current text.
 * The two query functions fill TermsVersion records, which the commands turn into text with
 * text_form. Reverting loads the version, checks that it belongs to the given trust, and only then
 * overwrites the terms in the trusts row; no statement here changes the version rows themselves.
 */
#include "services/amendment_service/terms_versions.h"

#include <fmt/format.h>

#include "db/record_rows.h"
#include "db/statement.h"
#include "services/amendment_service/amendment_tables.h"
#include "services/amendment_service/command_frame.h"

namespace brindlemar {

namespace {

const std::string kLoadTermsVersionSql =
    fmt::format("SELECT {} FROM terms_versions WHERE id = ?", kTermsVersionColumns);
// Highest version number first, so versions 1, 2 and 3 are listed as 3, 2, 1.
const std::string kListTermsVersionsSql =
    fmt::format("SELECT {} FROM terms_versions WHERE trust_id = ? ORDER BY version_number DESC", kTermsVersionColumns);
constexpr std::string_view kRestoreTermsSql = "UPDATE trusts SET terms = ? WHERE id = ?";

}  // namespace

std::expected<TermsVersion, std::string> get_terms_version(sqlite3* conn, std::string_view version_id) {
  // The record reader is passed as the row callback and reads by position, so the query must keep
  // the column order of kTermsVersionColumns.
  return read_first_row(conn, kLoadTermsVersionSql, {version_id}, read_record_row<TermsVersion>);
}

std::expected<std::vector<TermsVersion>, std::string> list_terms_versions(sqlite3* conn, std::string_view trust_id) {
  auto stmt = prepare_bound(conn, kListTermsVersionsSql, {trust_id});
  if (!stmt) return std::unexpected(stmt.error());
  return read_record_rows<TermsVersion>(*stmt);
}

std::expected<std::string, std::string> get_terms_versions(Database& db, std::string trust_id) {
  return db.read([&](sqlite3* conn) { return text_form(list_terms_versions(conn, trust_id)); });
}

std::expected<std::string, std::string> get_version_detail(Database& db, std::string version_id) {
  return db.read([&](sqlite3* conn) { return text_form(get_terms_version(conn, version_id)); });
}

std::expected<std::string, std::string> revert_to_version(Database& db, std::string trust_id, std::string version_id) {
  return db.write([&](sqlite3* conn) -> std::expected<std::string, std::string> {
    // Loading and storing happen in one write call, so the ownership check and the update rest on
    // the same read of the version.
    auto version = get_terms_version(conn, version_id);
    if (!version) return std::unexpected(version.error());
    // Another trust's version is not this trust's history: copying its text in would put one
    // trust's terms into another.
    if (version->trust_id != trust_id) return std::unexpected(std::string(kNoRowsText));
    if (auto stored = run_statement(conn, kRestoreTermsSql, {version->terms_text, trust_id}); !stored)
      return std::unexpected(stored.error());
    // The text is moved out only after the update has bound it; moving it earlier would store an
    // emptied string. The caller gets exactly the text that was stored.
    return std::move(version->terms_text);
  });
}

}  // namespace brindlemar
