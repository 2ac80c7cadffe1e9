/*
 * Reads and rewrites the personal columns and the trust settings for passes that supply the new
 * values. The SELECT and the UPDATE are both built from a table's column list, so a position in a
 * row's values, a bit of the update mask and a column name refer to the same field. Tax
 * identifiers take another path: the settings text is parsed, a callback decides on the new text,
 * and the object is written back whole. Nothing here begins or ends a transaction.
 */
#include "encryption/pii_rows.h"

#include <nlohmann/json.hpp>

#include "db/rows.h"
#include "db/statement.h"
#include "encryption/secret_text.h"
#include "models/json_text.h"

namespace brindlemar {

namespace {

using IdAndSettings = std::pair<std::string, std::string>;

void wipe_settings_texts(std::vector<IdAndSettings>& rows) {
  for (auto& row : rows) wipe_text(row.second);
}

// Table and column names come from the constant table only.
std::string select_sql(const PiiTable& table) {
  // The id comes first, so column i of the table is result column i + 1.
  std::string sql = "SELECT id";
  for (std::string_view column : table.columns) {
    sql += ", ";
    sql += column;
  }
  sql += " FROM ";
  sql += table.table;
  return sql;
}

constexpr std::string_view kSelectTrustSettingsSql =
    "SELECT id, trust_settings FROM trusts WHERE trust_settings IS NOT NULL";
constexpr std::string_view kStoreTrustSettingsSql = "UPDATE trusts SET trust_settings = ? WHERE id = ?";

}  // namespace

// The mask needs at least one bit set, or the SET list is empty. For columns = 5 the text names
// columns 0 and 2, each with its own placeholder, and the id's placeholder comes last, so callers
// bind the values in column order and then the id.
std::string pii_update_sql(const PiiTable& table, std::uint32_t columns) {
  std::string sql = "UPDATE ";
  sql += table.table;
  sql += " SET ";
  bool first = true;
  for (std::size_t i = 0; i < table.columns.size(); ++i) {
    if ((columns & (1u << i)) == 0) continue;
    if (!first) sql += ", ";
    first = false;
    sql += table.columns[i];
    sql += " = ?";
  }
  sql += " WHERE id = ?";
  return sql;
}

std::expected<void, std::string> store_trust_settings(sqlite3* conn, std::string_view trust_id,
                                                      std::string_view settings_text) {
  // The settings bind before the id because the placeholders stand in that order in the statement.
  return run_statement(conn, kStoreTrustSettingsSql, {settings_text, trust_id});
}

std::expected<std::size_t, std::string> rewrite_trust_tax_ids(sqlite3* conn, const TaxIdRewrite& rewrite) {
  // Read whole before anything is written; a row that is not two texts is left as it is.
  auto rows = read_rows(conn, kSelectTrustSettingsSql, {}, RowRule::Skip,
                        [](const Statement& row) -> std::expected<IdAndSettings, std::string> {
                          auto id = row.text(0);
                          if (!id) return std::unexpected(std::move(id.error()));
                          auto settings = row.text(1);
                          if (!settings) return std::unexpected(std::move(settings.error()));
                          return IdAndSettings(std::move(*id), std::move(*settings));
                        });
  if (!rows) return std::unexpected(rows.error());
  std::size_t rewritten = 0;
  // The settings, as read and as parsed, may hold a tax identifier in the clear.
  const WipedOnExit<std::vector<IdAndSettings>, wipe_settings_texts> wipe_read{*rows};
  for (auto& [id, settings_text] : *rows) {
    // With exceptions off, text that is not JSON gives a discarded value, which the check below
    // skips without ending the pass.
    nlohmann::json settings = nlohmann::json::parse(settings_text, nullptr, /*allow_exceptions=*/false);
    const WipedOnExit<nlohmann::json, wipe_json_strings> wipe_tree{settings};
    if (settings.is_discarded() || !settings.is_object()) continue;
    auto tax_id = settings.find("tax_id");
    if (tax_id == settings.end() || !tax_id->is_string()) continue;
    auto stored = rewrite(tax_id->get_ref<const std::string&>());
    // The answer has two layers: an outer error ends the pass, while an empty inner value keeps
    // this row and leaves it out of the count.
    if (!stored) return std::unexpected(stored.error());
    if (!*stored) continue;
    *tax_id = std::move(**stored);
    if (auto r = store_trust_settings(conn, id, json_value_text(settings)); !r) return std::unexpected(r.error());
    ++rewritten;
  }
  return rewritten;
}

void wipe_pii_rows(std::vector<PiiRow>& rows) {
  for (PiiRow& row : rows)
    for (std::optional<std::string>& value : row.values)
      if (value) wipe_text(*value);
}

std::expected<std::vector<PiiRow>, std::string> read_pii_rows(sqlite3* conn, const PiiTable& table) {
  // A row whose id is not text is left out; a value that is not text marks its row.
  return read_rows(conn, select_sql(table), {}, RowRule::Skip,
                   [&](const Statement& stmt) -> std::expected<PiiRow, std::string> {
                     auto id = stmt.text(0);
                     if (!id) return std::unexpected(std::move(id.error()));
                     PiiRow row{std::move(*id), {}, true};
                     row.values.reserve(table.columns.size());
                     for (std::size_t i = 0; i < table.columns.size(); ++i) {
                       auto value = stmt.optional_text(static_cast<int>(i + 1));
                       // An unreadable value still takes its place in the list as absent, so
                       // values stays as long as the table's columns and can be indexed by column.
                       // The flag is what tells it apart from a NULL.
                       if (!value) row.all_readable = false;
                       row.values.push_back(value ? std::move(*value) : std::nullopt);
                     }
                     return row;
                   });
}

}  // namespace brindlemar
