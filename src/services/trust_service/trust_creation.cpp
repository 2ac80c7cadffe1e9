/*
 * Creating a trust starts with a complete `Trust` value in memory, which is then written and
 * returned to the caller as built. Inside one write transaction the row goes in first, then the
 * statement templates are read on the same connection and turned into the trust's first clause
 * configuration. Only the trust row decides success: the configuration and the audit entry are
 * attempted, and their results are dropped. The JSON builder takes its catalogue as an argument
 * and touches no database.
 */
#include "services/trust_service/trust_creation.h"

#include <array>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "db/audit_log.h"
#include "db/rows.h"
#include "db/statement.h"
#include "models/json_text.h"
#include "models/timestamp.h"
#include "models/trust.h"
#include "models/uuid.h"

namespace brindlemar {

namespace {

// The parameter numbers follow the bind calls in `create_trust` one for one, so a new column needs
// a change in both places. The terms and their notarized flag are not written here.
constexpr std::string_view kInsertTrustSql =
    "INSERT INTO trusts (id, name, type, state, created_at, updated_at, established_date, is_draft, is_encrypted, "
    "effective_date, trust_settings) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)";
// The order by id is what numbers templates inside a category; the order of the categories
// themselves comes from `kDefaultCategories`.
constexpr std::string_view kCatalogueSql = "SELECT id, category FROM templates ORDER BY category, id";
constexpr std::string_view kInsertClauseConfigSql =
    "INSERT INTO trust_clause_configs (trust_id, clauses) VALUES (?1, ?2)";

constexpr std::string_view kInitialSettings = R"({"auto_regenerate":true})";

// This order decides the clause numbers, and a template whose category is not listed here never
// reaches a default configuration.
constexpr std::array<std::string_view, 6> kDefaultCategories = {"core",         "trustee",        "beneficiary",
                                                                "distribution", "administrative", "special"};

// Which statement templates a trust type leaves out; the type is matched exactly.
bool left_out(std::string_view trust_type, std::string_view template_id) {
  // This test comes first, so a type it accepts is settled here and never compared with the names
  // below.
  if (is_revocable_trust_type(trust_type)) return template_id == "irrevocability_statement";
  if (trust_type == "custom")
    return template_id == "revocability_statement" || template_id == "irrevocability_statement";
  if (trust_type == "charitable" || trust_type == "irrevocable" || trust_type == "testamentary" ||
      trust_type == "special_needs" || trust_type == "asset_protection")
    return template_id == "revocability_statement";
  // A type that matches none of the above keeps both statements, as nothing is left out for it.
  return false;
}

// `custom_text` is written as an explicit null, so every entry has the same five members.
nlohmann::json clause_entry(std::string_view clause_id, std::string_view category, bool included, int order) {
  nlohmann::json entry = nlohmann::json::object();
  entry["category"] = category;
  entry["clause_id"] = clause_id;
  entry["custom_text"] = nullptr;
  entry["is_included"] = included;
  entry["order"] = order;
  return entry;
}

// Rows that are not text are skipped; a failing step ends the list with what was read; a query
// that cannot run gives an empty catalogue (and so the fallback configuration).
TemplateCatalogue read_template_catalogue(sqlite3* conn) {
  auto catalogue = read_rows(conn, kCatalogueSql, {}, RowRule::SkipAndStop,
                             [](const Statement& row) -> std::expected<TemplateCatalogue::value_type, std::string> {
                               // An error returned here concerns this one row only; the row rule
                               // passed above decides what happens to the rest of the read.
                               auto id = row.text(0);
                               if (!id) return std::unexpected(std::move(id.error()));
                               auto category = row.text(1);
                               if (!category) return std::unexpected(std::move(category.error()));
                               return TemplateCatalogue::value_type(std::move(*id), std::move(*category));
                             });
  return catalogue ? std::move(*catalogue) : TemplateCatalogue();
}

}  // namespace

std::string default_clause_config(std::string_view trust_type, const TemplateCatalogue& catalogue) {
  nlohmann::json clauses = nlohmann::json::array();
  // The counter rises only when an entry is added, so left-out templates make no gap. With
  // ("purpose", "core"), ("revocability_statement", "core") and ("powers", "trustee"), a type that
  // leaves out the second gets "purpose" as 1, included, and "powers" as 2, not included.
  int order = 0;
  for (std::string_view category : kDefaultCategories) {
    for (const auto& [id, template_category] : catalogue) {
      if (template_category != category || left_out(trust_type, id)) continue;
      clauses.push_back(clause_entry(id, category, category == "core", ++order));
    }
  }
  // This also covers a catalogue that has rows, when all of them are left out or belong to other
  // categories.
  if (clauses.empty()) clauses.push_back(clause_entry("core_id", "core", true, 1));
  return json_value_text(clauses);
}

std::expected<Trust, std::string> create_trust(Database& db, std::string name, std::string trust_type,
                                               std::optional<std::string> state,
                                               std::optional<std::string> effective_date) {
  const std::string now = now_rfc3339();
  Trust trust;
  trust.id = new_uuid_v4();
  trust.name = std::move(name);
  trust.type = std::move(trust_type);
  trust.state = std::move(state);
  trust.created_at = now;
  trust.updated_at = now;
  // Copied before the next line moves the value away; swapping the two lines would lose the
  // established date.
  trust.established_date = effective_date;
  trust.effective_date = std::move(effective_date);
  trust.is_draft = true;
  trust.is_encrypted = false;
  trust.trust_settings = std::string(kInitialSettings);
  trust.terms_notarized = false;

  // The row, its clause configuration and the audit entry commit together.
  return db.write([&](sqlite3* conn) -> std::expected<Trust, std::string> {
    auto stmt = Statement::prepare(conn, kInsertTrustSql);
    if (!stmt) return std::unexpected(stmt.error());
    // Starts as success and keeps the first bind error. Later binds still run, but their errors
    // cannot replace it, and the single check after the last bind covers them all.
    std::expected<void, std::string> bound;
    const auto bind = [&](auto&& result) {
      if (bound && !result) bound = std::unexpected(result.error());
    };
    bind(stmt->bind_text(1, trust.id));
    bind(stmt->bind_text(2, trust.name));
    bind(stmt->bind_text(3, trust.type));
    bind(stmt->bind_optional_text(4, trust.state));
    bind(stmt->bind_text(5, trust.created_at));
    bind(stmt->bind_text(6, trust.updated_at));
    bind(stmt->bind_optional_text(7, trust.established_date));
    // The literals 1 and 0 repeat `is_draft` and `is_encrypted` as set above; change both
    // together, or the returned trust will differ from the stored one.
    bind(stmt->bind_int(8, 1));
    bind(stmt->bind_int(9, 0));
    bind(stmt->bind_optional_text(10, trust.effective_date));
    bind(stmt->bind_optional_text(11, trust.trust_settings));
    if (!bound) return std::unexpected(bound.error());
    if (auto inserted = stmt->execute(); !inserted) return std::unexpected(inserted.error());

    // Runs after the insert because the configuration row refers to the trust by its id.
    const std::string clauses = default_clause_config(trust.type, read_template_catalogue(conn));
    // A trust without a configuration row is still a trust: its terms simply cannot be assembled.
    (void)execute(conn, kInsertClauseConfigSql, {trust.id, clauses});

    (void)log_audit(conn, trust.id, "create", "trust", trust.id, fmt::format("Created trust: {}", trust.name));
    return trust;
  });
}

}  // namespace brindlemar
