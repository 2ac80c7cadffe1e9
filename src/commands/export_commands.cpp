#include "commands/export_commands.h"

#include "services/export_service/certificate_export.h"
#include "services/export_service/terms_export.h"

namespace brindlemar {

namespace {

// The file exports take the export-reveal switch as it stands when the command starts.
constexpr CommandEntry kExportCommands[] = {
    {"export_terms_pdf", &run_command<&export_terms_pdf, TakesDb, Text<"trustId">, Text<"outputPath">,
                                      OptBool<"includeAssets">, OptBool<"includeDocuments">, Reveal>},
    {"export_terms_docx", &run_command<&export_terms_docx, TakesDb, Text<"trustId">, Text<"outputPath">,
                                       OptBool<"includeAssets">, OptBool<"includeDocuments">, Reveal>},
    {"export_terms_json", &run_command<&export_terms_json, TakesDb, Text<"trustId">>},
    {"export_terms_json_to_file",
     &run_command<&export_terms_json_to_file, TakesDb, Text<"trustId">, Text<"outputPath">, Reveal>},
    {"generate_certificate",
     &run_command<&generate_certificate, TakesDb, Text<"trustId">, OptTextList<"selectedPowers">>},
    {"export_certificate_pdf", &run_command<&export_certificate_pdf, TakesDb, Text<"trustId">, Text<"outputPath">,
                                            OptTextList<"selectedPowers">, Reveal>},
};

}  // namespace

std::span<const CommandEntry> export_commands() { return kExportCommands; }

}  // namespace brindlemar
