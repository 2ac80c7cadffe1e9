#include "encryption/pii_migration.h"

#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "db/statement.h"
#include "encryption/field_encryption.h"
#include "encryption/pii_fields.h"
#include "models/json_text.h"

namespace brindlemar {

namespace {

constexpr const char* kEncryptFailedText = "Could not encrypt personal data; nothing was changed";

struct PiiRow {
  std::string id;
  std::vector<std::optional<std::string>> values;
};

std::string select_sql(const PiiTable& table) {
  std::string sql = "SELECT id";
  for (std::string_view column : table.columns) {
    sql += ", ";
    sql += column;
  }
  sql += " FROM ";
  sql += table.table;
  return sql;
}

// Reads the whole table before anything is written to it. A row with a value that is not text
// (a BLOB, invalid UTF-8) is left out as a whole; a failing step fails the run, so the marker is
// never written over rows that were not seen.
std::expected<std::vector<PiiRow>, std::string> read_rows(sqlite3* conn, const PiiTable& table) {
  auto stmt = Statement::prepare(conn, select_sql(table));
  if (!stmt) return std::unexpected(stmt.error());
  std::vector<PiiRow> rows;
  for (;;) {
    auto step = stmt->step();
    if (!step) return std::unexpected(step.error());
    if (*step == StepResult::Done) break;
    auto id = stmt->text(0);
    if (!id) continue;
    PiiRow row{std::move(*id), {}};
    bool readable = true;
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
      auto value = stmt->optional_text(static_cast<int>(i + 1));
      if (!value) {
        readable = false;
        break;
      }
      row.values.push_back(std::move(*value));
    }
    if (readable) rows.push_back(std::move(row));
  }
  return rows;
}

bool needs_encryption(const std::optional<std::string>& value) {
  return value && !value->empty() && !looks_encrypted(*value);
}

std::expected<void, std::string> migrate_table(sqlite3* conn, const PiiTable& table, std::string_view key) {
  auto rows = read_rows(conn, table);
  if (!rows) return std::unexpected(rows.error());
  for (const PiiRow& row : *rows) {
    std::string assignments;
    std::vector<std::string> values;
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
      if (!needs_encryption(row.values[i])) continue;
      auto sealed = encrypt_with_key(key, *row.values[i]);
      if (!sealed) return std::unexpected(std::string(kEncryptFailedText));
      if (!assignments.empty()) assignments += ", ";
      assignments += table.columns[i];
      assignments += " = ?";
      values.push_back(std::move(*sealed));
    }
    if (values.empty()) continue;
    // Table and column names come from the constant table; every value is bound.
    const std::string sql = "UPDATE " + std::string(table.table) + " SET " + assignments + " WHERE id = ?";
    auto stmt = Statement::prepare(conn, sql);
    if (!stmt) return std::unexpected(stmt.error());
    int index = 1;
    for (const std::string& value : values)
      if (auto r = stmt->bind_text(index++, value); !r) return std::unexpected(r.error());
    if (auto r = stmt->bind_text(index, row.id); !r) return std::unexpected(r.error());
    if (auto r = stmt->execute(); !r) return std::unexpected(r.error());
  }
  return {};
}

std::expected<void, std::string> migrate_trust_tax_ids(sqlite3* conn, std::string_view key) {
  auto stmt = Statement::prepare(conn, "SELECT id, trust_settings FROM trusts WHERE trust_settings IS NOT NULL");
  if (!stmt) return std::unexpected(stmt.error());
  std::vector<std::pair<std::string, std::string>> rows;
  for (;;) {
    auto step = stmt->step();
    if (!step) return std::unexpected(step.error());
    if (*step == StepResult::Done) break;
    auto id = stmt->text(0);
    auto settings = stmt->text(1);
    if (id && settings) rows.emplace_back(std::move(*id), std::move(*settings));
  }
  for (auto& [id, settings_text] : rows) {
    nlohmann::json settings = nlohmann::json::parse(settings_text, nullptr, /*allow_exceptions=*/false);
    if (settings.is_discarded() || !settings.is_object()) continue;
    auto tax_id = settings.find("tax_id");
    if (tax_id == settings.end() || !tax_id->is_string()) continue;
    const std::string& plain = tax_id->get_ref<const std::string&>();
    if (plain.empty() || looks_encrypted(plain)) continue;
    auto sealed = encrypt_with_key(key, plain);
    if (!sealed) return std::unexpected(std::string(kEncryptFailedText));
    *tax_id = std::move(*sealed);
    const std::string text = json_value_text(settings);
    if (auto r = execute_sql(conn, "UPDATE trusts SET trust_settings = ? WHERE id = ?", {text, id}); !r)
      return std::unexpected(r.error());
  }
  return {};
}

}  // namespace

std::expected<void, std::string> run_pii_migration(sqlite3* conn, std::string_view key_text) {
  for (const PiiTable& table : PII_FIELDS)
    if (auto r = migrate_table(conn, table, key_text); !r) return r;
  return migrate_trust_tax_ids(conn, key_text);
}

}  // namespace brindlemar
