#include "services/terms_service/clause_configs.h"

#include <optional>

#include <nlohmann/json.hpp>

#include "db/rows.h"
#include "db/statement.h"
#include "models/json_parse.h"
#include "models/json_text.h"
#include "models/timestamp.h"
#include "models/uuid.h"
#include "services/terms_service/terms_regeneration.h"

namespace brindlemar {

namespace {

// A trust created before configurations were kept has no row yet; saving creates it rather than
// dropping the user's clause choices.
constexpr std::string_view kSaveFinalSql =
    "INSERT INTO trust_clause_configs (trust_id, clauses) VALUES (?1, ?2) "
    "ON CONFLICT(trust_id) DO UPDATE SET clauses = excluded.clauses";
constexpr std::string_view kSaveDraftSql =
    "INSERT OR REPLACE INTO trust_clause_configs_temp (id, trust_id, clauses, created_at) VALUES (?, ?, ?, ?)";
constexpr std::string_view kNewestDraftSql =
    "SELECT clauses FROM trust_clause_configs_temp WHERE trust_id = ? ORDER BY created_at DESC LIMIT 1";
constexpr std::string_view kDraftTableSql =
    "SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name='trust_clause_configs_temp'";
constexpr std::string_view kDraftCountSql = "SELECT COUNT(*) FROM trust_clause_configs_temp WHERE trust_id = ?";

// The `clauses` text of the statement's one row; nothing when there is no row.
std::expected<std::optional<std::string>, std::string> read_clauses(sqlite3* conn, std::string_view sql,
                                                                    std::string_view trust_id) {
  auto stmt = prepare_bound(conn, sql, {trust_id});
  if (!stmt) return std::unexpected(stmt.error());
  auto row = stmt->step();
  if (!row) return std::unexpected(row.error());
  if (*row == StepResult::Done) return std::optional<std::string>{};
  auto text = stmt->text(0);
  if (!text) return std::unexpected(text.error());
  return std::optional<std::string>(std::move(*text));
}

// {"clauses":<the text as a JSON string, or null>}
std::string clauses_object(const std::optional<std::string>& clauses) {
  std::string out = "{\"clauses\":";
  if (clauses) write_json_string(out, *clauses);
  else out.append("null");
  out.push_back('}');
  return out;
}

}  // namespace

std::expected<std::optional<std::string>, std::string> read_trust_clause_configs(sqlite3* conn,
                                                                                 std::string_view trust_id) {
  return read_clauses(conn, kReadClauseConfigSql, trust_id);
}

std::expected<std::string, std::string> get_trust_clause_configs(Database& db, std::string trust_id) {
  auto clauses = db.read([&](sqlite3* conn) { return read_trust_clause_configs(conn, trust_id); });
  if (!clauses) return std::unexpected(clauses.error());
  return clauses_object(clauses->value_or("[]"));
}

bool is_clause_list_text(std::string_view text, JsonDocumentReader& reader) {
  // The fast reader accepts what the terms commands' parser accepts, within its nesting limit;
  // a text it refuses is asked of that parser itself (an accepted text whose first token opens
  // an array is one), without building the tree.
  if (auto parsed = reader.parse(text, false, kMaxJsonDepth)) return parsed->root().is_array();
  const std::size_t first = text.find_first_not_of(" \t\n\r");
  return first != std::string_view::npos && text[first] == '[' && nlohmann::json::accept(text);
}

std::expected<void, std::string> save_trust_clause_configs(Database& db, std::string trust_id, std::string clauses) {
  if (JsonDocumentReader reader; !is_clause_list_text(clauses, reader))
    return std::unexpected(std::string(kClauseListRefusedText));
  // The configuration and the terms it rebuilds are one change.
  return db.write([&](sqlite3* conn) -> std::expected<void, std::string> {
    before_assembly_change(conn, trust_id);
    if (auto saved = run_statement(conn, kSaveFinalSql, {trust_id, clauses}); !saved) return saved;
    after_assembly_change(conn, trust_id);
    return {};
  });
}

std::expected<void, std::string> save_temp_clause_configs(Database& db, std::string trust_id, std::string clauses) {
  const std::string id = new_uuid_v4();
  const std::string now = now_rfc3339();
  return db.read([&](sqlite3* conn) { return run_statement(conn, kSaveDraftSql, {id, trust_id, clauses, now}); });
}

std::expected<std::string, std::string> get_temp_clause_configs(Database& db, std::string trust_id) {
  auto clauses = db.read([&](sqlite3* conn) { return read_clauses(conn, kNewestDraftSql, trust_id); });
  if (!clauses) return std::unexpected(clauses.error());
  return clauses_object(*clauses);
}

std::expected<bool, std::string> check_temp_exists(Database& db, std::string trust_id) {
  return db.read([&](sqlite3* conn) -> std::expected<bool, std::string> {
    auto tables = query_value<std::int64_t>(conn, kDraftTableSql);
    if (!tables || *tables == 0) return false;
    auto drafts = query_value<std::int64_t>(conn, kDraftCountSql, {trust_id});
    if (!drafts) return std::unexpected(drafts.error());
    return *drafts > 0;
  });
}

std::expected<void, std::string> flush_temp_to_final(Database& db, std::string trust_id) {
  // The final row, the drafts' deletion and the terms the new configuration assembles are one
  // change, as a saved configuration is: a failure keeps all three as they were, and no crash
  // leaves terms that still count as assembled from the configuration before.
  return db.write([&](sqlite3* conn) -> std::expected<void, std::string> {
    auto draft = read_clauses(conn, kNewestDraftSql, trust_id);
    if (!draft) return std::unexpected(draft.error());
    if (!*draft) return {};
    before_assembly_change(conn, trust_id);
    if (auto replaced = execute(conn, kReplaceClauseConfigSql, {trust_id, **draft}); !replaced)
      return std::unexpected(replaced.error());
    if (auto deleted = execute(conn, kDeleteClauseDraftsSql, {trust_id}); !deleted)
      return std::unexpected(deleted.error());
    after_assembly_change(conn, trust_id);
    return {};
  });
}

}  // namespace brindlemar
