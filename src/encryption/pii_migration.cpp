#include "encryption/pii_migration.h"

#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "db/statement.h"
#include "encryption/field_encryption.h"
#include "encryption/pii_fields.h"
#include "encryption/pii_rows.h"
#include "models/json_text.h"

namespace brindlemar {

namespace {

constexpr const char* kEncryptFailedText = "Could not encrypt personal data; nothing was changed";

bool needs_encryption(const std::optional<std::string>& value) {
  return value && !value->empty() && !looks_encrypted(*value);
}

std::expected<void, std::string> migrate_table(sqlite3* conn, const PiiTable& table, std::string_view key) {
  auto rows = read_pii_rows(conn, table);
  if (!rows) return std::unexpected(rows.error());
  for (const PiiRow& row : *rows) {
    // A row holding a value that is not text is left as it is, whole.
    if (!row.all_readable) continue;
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
