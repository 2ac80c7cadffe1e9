// The certificate of trust of one trust: as a PDF file (`export_certificate_pdf`, addresses and
// the tax identifier in full only when `reveal` is set) and as plain text
// (`generate_certificate`, every party listed, addresses as stored, the tax identifier always
// masked). Both take the database lock for their whole run and write one audit entry on success.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "db/database.h"
#include "documents/certificate_of_trust.h"
#include "platform/files.h"

namespace brindlemar {

// Builds the certificate PDF dated today (UTC) and writes it to `data.output_path`; answers
// the path, or the writer's or the system's error text.
std::expected<std::string, std::string> write_certificate_pdf(const CertificatePdfData& data,
                                                              const WriteGuards& guards);

std::expected<std::string, std::string> export_certificate_pdf(Database& db, std::string trust_id,
                                                               std::string output_path,
                                                               std::optional<std::vector<std::string>> selected_powers,
                                                               bool reveal);

std::expected<std::string, std::string> generate_certificate(Database& db, std::string trust_id,
                                                             std::optional<std::vector<std::string>> selected_powers);

}  // namespace brindlemar
