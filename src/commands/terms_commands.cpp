/*
 * Maps the names of the terms, clause and template commands to service functions. No wrapper
 * stands in between: run_command is instantiated for each row with the function, TakesDb and the
 * names of the arguments, and terms_commands hands the finished table out as a span.
 */
#include "commands/terms_commands.h"

#include "services/terms_service/clause_configs.h"
#include "services/terms_service/template_list.h"
#include "services/terms_service/transfer_wording.h"
#include "services/terms_service/trust_terms.h"

namespace brindlemar {

namespace {

// Every row takes a trustId except get_templates, which needs the database alone. Both commands
// that save clauses pass them on as Text, so this table says nothing about their inner format.
constexpr CommandEntry kTermsCommands[] = {
    {"update_trust_terms", &run_command<&update_trust_terms, TakesDb, Text<"trustId">, Text<"terms">>},
    {"update_trust_terms_notarized",
     &run_command<&update_trust_terms_notarized, TakesDb, Text<"trustId">, Bool<"notarized">>},
    {"generate_terms_command", &run_command<&generate_terms_command, TakesDb, Text<"trustId">>},
    {"terms_have_hand_edits", &run_command<&terms_have_hand_edits, TakesDb, Text<"trustId">>},
    {"rebuild_trust_terms", &run_command<&rebuild_trust_terms, TakesDb, Text<"trustId">>},
    {"generate_terms_preview_command", &run_command<&generate_terms_preview_command, TakesDb, Text<"trustId">>},
    {"get_trust_clause_configs", &run_command<&get_trust_clause_configs, TakesDb, Text<"trustId">>},
    {"save_trust_clause_configs", &run_command<&save_trust_clause_configs, TakesDb, Text<"trustId">, Text<"clauses">>},
    {"get_templates", &run_command<&get_templates, TakesDb>},
    {"generate_transfer_wording",
     &run_command<&generate_transfer_wording, TakesDb, Text<"trustId">, Text<"assetType">>},
    {"save_temp_clause_configs", &run_command<&save_temp_clause_configs, TakesDb, Text<"trustId">, Text<"clauses">>},
    {"get_temp_clause_configs", &run_command<&get_temp_clause_configs, TakesDb, Text<"trustId">>},
    {"check_temp_exists", &run_command<&check_temp_exists, TakesDb, Text<"trustId">>},
    {"flush_temp_to_final", &run_command<&flush_temp_to_final, TakesDb, Text<"trustId">>},
};

}  // namespace

// The span only points at the table, which has static storage and so stays valid for as long as
// the program runs.
std::span<const CommandEntry> terms_commands() { return kTermsCommands; }

}  // namespace brindlemar
