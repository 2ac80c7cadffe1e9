/*
 * Builds the parts of a trust's terms from its stored JSON configuration and joins them into one
 * text. Each included entry gives a part from its own wording or, through one shared template
 * statement, from the template; the parts are sorted by order number and the amendment clauses are
 * appended. The trust's state is read once beforehand and picks the template variant. A failure in
 * the configuration or a template ends the assembly, while a failed read of the state or the
 * amendments only leaves out what it would have added.
 */
#include "services/terms_service/assemble_terms.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "db/rows.h"
#include "db/statement.h"
#include "models/json_text.h"
#include "services/terms_service/clause_configs.h"

namespace brindlemar {

namespace {

constexpr std::string_view kTrustStateSql = "SELECT state FROM trusts WHERE id = ?";
constexpr std::string_view kTemplateSql = "SELECT default_terms, state_variations FROM templates WHERE id = ?";
constexpr std::string_view kIncludedAmendmentClausesSql =
    "SELECT a.name, ac.new_text FROM amendment_clauses ac JOIN amendments a ON a.id = ac.amendment_id "
    "WHERE a.trust_id = ? AND ac.is_included_in_terms = 1 ORDER BY a.created_at DESC, ac.created_at ASC";

struct TermsClause {
  std::string text;
  std::int32_t order;
};

// The trust's state; every failure (no trust, NULL, unreadable) means no state.
std::optional<std::string> read_trust_state(sqlite3* conn, std::string_view trust_id) {
  auto state = query_value<std::optional<std::string>>(conn, kTrustStateSql, {trust_id});
  if (!state) return std::nullopt;
  return std::move(*state);
}

// Only a JSON integer inside the signed 64-bit range counts; it is narrowed to its low 32 bits
// (two's complement), the way the stored configurations have always been read.
std::int32_t clause_order(const nlohmann::json& entry) {
  const auto it = entry.find("order");
  // A missing, fractional or textual order counts as 0, so such a clause sorts ahead of the
  // positive ones.
  if (it == entry.end()) return 0;
  std::int64_t wide = 0;
  // The unsigned test has to come first, because the JSON library's is_number_integer is true for
  // unsigned numbers too and a value above the signed range would then wrap instead of giving 0.
  if (it->is_number_unsigned()) {
    const auto value = it->get<std::uint64_t>();
    if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return 0;
    wide = static_cast<std::int64_t>(value);
  } else if (it->is_number_integer()) {
    wide = it->get<std::int64_t>();
  } else {
    return 0;
  }
  // 4294967297 keeps its low 32 bits and becomes 1; 4294967295 becomes -1 and sorts before 0.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(wide) & 0xFFFFFFFFu));
}

bool is_included(const nlohmann::json& entry) {
  const auto it = entry.find("is_included");
  // Only a JSON true includes a clause; the number 1 or the text "true" leaves it out.
  return it != entry.end() && it->is_boolean() && it->get<bool>();
}

std::string string_member(const nlohmann::json& entry, const char* key) {
  const auto it = entry.find(key);
  // A member of another type reads like a missing one, so a numeric custom_text sends the clause
  // to its template.
  if (it == entry.end() || !it->is_string()) return {};
  return it->get<std::string>();
}

// The template statement is prepared once per assembly and run again for every clause.
std::expected<std::string, std::string> clause_text(Statement& stmt, std::string_view clause_id,
                                                    const std::optional<std::string>& state) {
  // The statement may still stand on the previous clause's row, and SQLite refuses to bind
  // parameters until it is reset.
  if (auto reset = stmt.reset(); !reset) return std::unexpected(reset.error());
  if (auto bound = stmt.bind_text(1, clause_id); !bound) return std::unexpected(bound.error());
  auto row = stmt.step();
  if (!row) return std::unexpected(row.error());
  if (*row != StepResult::Row) return std::unexpected(std::string(kNoRowsText));
  auto default_terms = stmt.text(0);
  if (!default_terms) return std::unexpected(default_terms.error());
  auto variations = stmt.optional_text(1);
  if (!variations) return std::unexpected(variations.error());
  if (!state || !*variations) return std::move(*default_terms);

  try {
    const auto parsed = nlohmann::json::parse(**variations);
    if (parsed.is_object()) {
      // The key must match to the letter: for the state "CA", variants named "ca" or "California"
      // are passed over and the default wording is used.
      const auto it = parsed.find(*state);
      if (it != parsed.end() && it->is_string()) return it->get<std::string>();
    }
  } catch (const nlohmann::json::exception&) {
    // Unreadable variants fall back to the default wording.
  }
  return std::move(*default_terms);
}

}  // namespace

std::expected<std::string, std::string> get_clause_text(sqlite3* conn, std::string_view clause_id,
                                                        const std::optional<std::string>& state) {
  auto stmt = Statement::prepare(conn, kTemplateSql);
  if (!stmt) return std::unexpected(stmt.error());
  return clause_text(*stmt, clause_id, state);
}

std::expected<std::vector<std::pair<std::string, std::string>>, std::string> get_included_amendment_clauses(
    sqlite3* conn, std::string_view trust_id) {
  using NameAndText = std::pair<std::string, std::string>;
  return read_rows(conn, kIncludedAmendmentClausesSql, {trust_id}, RowRule::Fail,
                   [](const Statement& row) -> std::expected<NameAndText, std::string> {
                     auto name = row.text(0);
                     if (!name) return std::unexpected(std::move(name.error()));
                     auto text = row.text(1);
                     if (!text) return std::unexpected(std::move(text.error()));
                     return NameAndText(std::move(*name), std::move(*text));
                   });
}

std::expected<std::vector<std::string>, std::string> assemble_terms_parts(sqlite3* conn, std::string_view trust_id) {
  const std::optional<std::string> state = read_trust_state(conn, trust_id);

  auto stored = read_trust_clause_configs(conn, trust_id);
  if (!stored) return std::unexpected(stored.error());
  if (!*stored) return std::unexpected(std::string(kNoRowsText));
  const std::string& config_text = **stored;

  nlohmann::json config;
  try {
    config = nlohmann::json::parse(config_text);
  } catch (const nlohmann::json::exception& e) {
    // The parser's message can quote bytes of the stored text, which need not be valid UTF-8.
    return std::unexpected(sanitize_utf8(e.what()));
  }
  // Valid JSON of another kind is refused too; an empty array passes and leaves only the amendment
  // clauses.
  if (!config.is_array())
    return std::unexpected(fmt::format("invalid type: {}, expected a sequence", config.type_name()));

  std::optional<Statement> template_stmt;
  std::vector<TermsClause> clauses;
  for (const auto& entry : config) {
    // An entry that is not an object is skipped, not treated as a failure.
    if (!entry.is_object() || !is_included(entry)) continue;
    const std::int32_t order = clause_order(entry);
    std::string custom = string_member(entry, "custom_text");
    // An empty custom text counts as no custom text, so clearing it brings the template's wording
    // back.
    if (!custom.empty()) {
      clauses.push_back({std::move(custom), order});
      continue;
    }
    // Prepared at the first clause that needs a template, so a configuration made up of custom
    // wordings does without it.
    if (!template_stmt) {
      auto prepared = Statement::prepare(conn, kTemplateSql);
      if (!prepared) return std::unexpected(prepared.error());
      template_stmt.emplace(std::move(*prepared));
    }
    auto text = clause_text(*template_stmt, string_member(entry, "clause_id"), state);
    // One template that cannot be read fails the whole assembly, so the terms never come out with
    // a clause silently dropped.
    if (!text) return std::unexpected(text.error());
    clauses.push_back({std::move(*text), order});
  }
  // The sort is stable so that equal orders keep their configured sequence: entries A, B, C with
  // orders 2, 1, 1 come out as B, C, A.
  std::stable_sort(clauses.begin(), clauses.end(),
                   [](const TermsClause& a, const TermsClause& b) { return a.order < b.order; });

  std::vector<std::string> parts;
  parts.reserve(clauses.size());
  for (TermsClause& clause : clauses) parts.push_back(std::move(clause.text));
  // Amendment clauses always follow the configured ones; a failed lookup just leaves them out.
  if (auto amendments = get_included_amendment_clauses(conn, trust_id)) {
    // The heading's own leading line feed adds to the two that end the part before it, so two
    // empty lines stand above an amendment in the joined terms.
    for (auto& [name, text] : *amendments) parts.push_back(fmt::format("\n--- Amendment: {} ---\n\n{}", name, text));
  }
  return parts;
}

std::expected<std::string, std::string> assemble_terms(sqlite3* conn, std::string_view trust_id) {
  auto parts = assemble_terms_parts(conn, trust_id);
  if (!parts) return std::unexpected(parts.error());
  std::string terms;
  // The last part gets its two line feeds as well, and an empty list gives an empty text, not an
  // error.
  for (const std::string& part : *parts) {
    terms += part;
    terms += "\n\n";
  }
  return terms;
}

}  // namespace brindlemar
