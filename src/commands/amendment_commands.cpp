/*
 * Publishes the amendment commands as a constant table that pairs each command name with an
 * instance of run_command. That instance is built from a service function and the descriptors of
 * its arguments, so the table holds no logic of its own.
 */
#include "commands/amendment_commands.h"

#include "services/amendment_service/amendment_clauses.h"
#include "services/amendment_service/amendments.h"
#include "services/amendment_service/clauses_in_terms.h"
#include "services/amendment_service/terms_versions.h"

namespace brindlemar {

namespace {

// Names and keys are what callers send, so changing one breaks them. The Opt forms mark the
// arguments a caller may leave out: add_amendment_clause needs newText and action but neither
// clauseId nor originalText. Its flag is the optional isIncludedInTerms, while
// toggle_amendment_clause_in_terms requires one under the different key isIncluded.
constexpr CommandEntry kAmendmentCommands[] = {
    {"create_amendment", &run_command<&create_amendment, TakesDb, Text<"trustId">, Text<"name">, OptText<"description">,
                                      OptText<"effectiveDate">>},
    {"get_amendments", &run_command<&get_amendments, TakesDb, Text<"trustId">>},
    {"get_amendment_detail", &run_command<&get_amendment_detail, TakesDb, Text<"amendmentId">>},
    {"add_amendment_clause",
     &run_command<&add_amendment_clause, TakesDb, Text<"amendmentId">, OptText<"clauseId">, Text<"action">,
                  OptText<"originalText">, Text<"newText">, OptBool<"isIncludedInTerms">>},
    {"add_amendment_signature", &run_command<&add_amendment_signature, TakesDb, Text<"amendmentId">, Text<"signerName">,
                                             Text<"signerType">, Text<"signedDate">, OptText<"notes">>},
    {"update_amendment_status", &run_command<&update_amendment_status, TakesDb, Text<"amendmentId">, Text<"status">>},
    {"delete_amendment", &run_command<&delete_amendment, TakesDb, Text<"amendmentId">>},
    {"get_amendment_count", &run_command<&get_amendment_count, TakesDb, Text<"trustId">>},
    {"get_amendment_clauses_for_terms", &run_command<&get_amendment_clauses_for_terms, TakesDb, Text<"trustId">>},
    {"toggle_amendment_clause_in_terms",
     &run_command<&toggle_amendment_clause_in_terms, TakesDb, Text<"clauseId">, Bool<"isIncluded">>},
    {"promote_amendment_clause_to_global",
     &run_command<&promote_amendment_clause_to_global, TakesDb, Text<"clauseId">>},
    {"get_terms_versions", &run_command<&get_terms_versions, TakesDb, Text<"trustId">>},
    {"get_version_detail", &run_command<&get_version_detail, TakesDb, Text<"versionId">>},
    {"revert_to_version", &run_command<&revert_to_version, TakesDb, Text<"trustId">, Text<"versionId">>},
};

}  // namespace

// The span refers to the table without copying it; the table has static storage, so the span stays
// valid until the program ends.
std::span<const CommandEntry> amendment_commands() { return kAmendmentCommands; }

}  // namespace brindlemar
