// A trust's clause configuration (which clauses its terms hold, in which order, with which
// custom wording: one JSON array per trust, kept as text) and the drafts kept beside it. A
// configuration is checked to be a list before it is stored, never parsed further here. Each
// command takes the database lock for its whole run.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "db/database.h"
#include "models/json_document.h"

struct sqlite3;

namespace brindlemar {

// The statements others share: the full backup's export reads configurations as a load does, its
// import stores them as a flush does, and deleting a trust takes its drafts.
inline constexpr std::string_view kReadClauseConfigSql = "SELECT clauses FROM trust_clause_configs WHERE trust_id = ?1";
inline constexpr std::string_view kReplaceClauseConfigSql =
    "INSERT OR REPLACE INTO trust_clause_configs (trust_id, clauses) VALUES (?1, ?2)";
inline constexpr std::string_view kDeleteClauseDraftsSql = "DELETE FROM trust_clause_configs_temp WHERE trust_id = ?1";

// The trust's stored configuration text, nothing when it has none; under the caller's lock.
std::expected<std::optional<std::string>, std::string> read_trust_clause_configs(sqlite3* conn,
                                                                                 std::string_view trust_id);

// {"clauses":"<stored text>"}, compact; "[]" as the text when the trust has no configuration.
// A failed read is an error, so an empty configuration and a failed load stay apart.
std::expected<std::string, std::string> get_trust_clause_configs(Database& db, std::string trust_id);

inline constexpr const char* kClauseListRefusedText =
    "The clause configuration was not saved: it is not a list of clauses in JSON form";

// Whether the terms commands can read `text` as a configuration: a JSON array within their
// nesting limit. Read with `reader`, whose last document it replaces.
bool is_clause_list_text(std::string_view text, JsonDocumentReader& reader);

// Stores the text as sent, inserting the trust's row when it has none (an unknown trust is
// refused by the foreign key), and rebuilds the stored terms as a change of the trust does
// (terms_regeneration.h). A text that is not a clause list is refused and nothing changes: the
// previews, exports and backups read the stored text back.
std::expected<void, std::string> save_trust_clause_configs(Database& db, std::string trust_id, std::string clauses);

// Adds one draft (new id, the text as sent, the current time); earlier drafts stay.
std::expected<void, std::string> save_temp_clause_configs(Database& db, std::string trust_id, std::string clauses);

// {"clauses":"<newest draft>"}, or {"clauses":null} when the trust has no draft.
std::expected<std::string, std::string> get_temp_clause_configs(Database& db, std::string trust_id);

// Whether the trust has a draft (false when the drafts table does not exist).
std::expected<bool, std::string> check_temp_exists(Database& db, std::string trust_id);

// Makes the newest draft the configuration and deletes every draft of the trust, together;
// then, when the trust's auto-regenerate flag is set, stores freshly assembled raw terms (a
// failed assembly or store leaves the terms as they were). No draft: nothing changes.
std::expected<void, std::string> flush_temp_to_final(Database& db, std::string trust_id);

}  // namespace brindlemar
