/*
 * Maps export command names onto functions that work on the database. Commands that write to an
 * output path go through small bodies here, which add the value of export_reveal() as the last
 * argument. The two that take no path are bound straight to their service functions and get no
 * such value from this table. In both cases run_command decodes the arguments and turns the result
 * or error into the reply.
 */
#include "commands/export_commands.h"

#include "commands/export_reveal.h"
#include "services/export_service/certificate_export.h"
#include "services/export_service/terms_export.h"

namespace brindlemar {

namespace {

// The file exports read the export-reveal switch once, here, before any work starts.
std::expected<std::string, std::string> terms_pdf(Database& db, std::string trust_id, std::string output_path,
                                                  std::optional<bool> include_assets,
                                                  std::optional<bool> include_documents) {
  // The two flags stay optional, so an unset one reaches the export as unset, not as false.
  return export_terms_pdf(db, std::move(trust_id), std::move(output_path), include_assets, include_documents,
                          export_reveal());
}

std::expected<std::string, std::string> terms_docx(Database& db, std::string trust_id, std::string output_path,
                                                   std::optional<bool> include_assets,
                                                   std::optional<bool> include_documents) {
  return export_terms_docx(db, std::move(trust_id), std::move(output_path), include_assets, include_documents,
                           export_reveal());
}

std::expected<std::string, std::string> terms_json_file(Database& db, std::string trust_id, std::string output_path) {
  return export_terms_json_to_file(db, std::move(trust_id), std::move(output_path), export_reveal());
}

std::expected<std::string, std::string> certificate_pdf(Database& db, std::string trust_id, std::string output_path,
                                                        std::optional<std::vector<std::string>> selected_powers) {
  // An unset list and an empty list of powers stay distinct on their way to the export.
  return export_certificate_pdf(db, std::move(trust_id), std::move(output_path), std::move(selected_powers),
                                export_reveal());
}

// Adapters must stand in the parameter order of the body, after the database. A wrong type fails
// to compile, but swapping `trustId` and `outputPath`, both texts, would compile and pass the path
// as the id.
constexpr CommandEntry kExportCommands[] = {
    {"export_terms_pdf", &run_command<&terms_pdf, TakesDb, Text<"trustId">, Text<"outputPath">,
                                      OptBool<"includeAssets">, OptBool<"includeDocuments">>},
    {"export_terms_docx", &run_command<&terms_docx, TakesDb, Text<"trustId">, Text<"outputPath">,
                                       OptBool<"includeAssets">, OptBool<"includeDocuments">>},
    {"export_terms_json", &run_command<&export_terms_json, TakesDb, Text<"trustId">>},
    {"export_terms_json_to_file", &run_command<&terms_json_file, TakesDb, Text<"trustId">, Text<"outputPath">>},
    {"generate_certificate",
     &run_command<&generate_certificate, TakesDb, Text<"trustId">, OptTextList<"selectedPowers">>},
    {"export_certificate_pdf", &run_command<&certificate_pdf, TakesDb, Text<"trustId">, Text<"outputPath">,
                                            OptTextList<"selectedPowers">>},
};

}  // namespace

std::span<const CommandEntry> export_commands() { return kExportCommands; }

}  // namespace brindlemar
