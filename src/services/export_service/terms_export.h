// A trust's terms as files and text: the Trust Agreement as PDF and DOCX, and the terms JSON
// object (`TermsJson`) as a file (filled terms) or as text (raw terms, placeholders left in).
// All of them start from the same text, the trust's stored terms (filled_terms.h).
// Every body takes the database lock for its whole run, file writing included. The file exports
// fill personal values decrypted only when `reveal` is set, write nothing to disk until the
// document is built, and write one audit entry after the file.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include "db/database.h"

namespace brindlemar {

std::expected<std::string, std::string> export_terms_pdf(Database& db, std::string trust_id, std::string output_path,
                                                         std::optional<bool> include_assets,
                                                         std::optional<bool> include_documents, bool reveal);
std::expected<std::string, std::string> export_terms_docx(Database& db, std::string trust_id, std::string output_path,
                                                          std::optional<bool> include_assets,
                                                          std::optional<bool> include_documents, bool reveal);

// The `TermsJson` text (pretty form) with the document's raw terms (document_raw_terms: the
// stored terms, placeholders left in); reads only.
std::expected<std::string, std::string> export_terms_json(Database& db, std::string trust_id);
std::expected<std::string, std::string> export_terms_json_to_file(Database& db, std::string trust_id,
                                                                  std::string output_path, bool reveal);

}  // namespace brindlemar
