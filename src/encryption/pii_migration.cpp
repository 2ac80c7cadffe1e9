/*
 * Seals personal values that are still in the clear, in two stages that share one cipher: first
 * the columns of each table in PII_FIELDS, then the tax identifier inside the trusts' settings. A
 * table's rows are read before its updates start, and a changed row gets a single UPDATE for its
 * sealed columns. An error ends the pass with earlier updates already executed, so undoing them is
 * up to the caller's transaction.
 */
#include "encryption/pii_migration.h"

#include <cstdint>
#include <optional>
#include <vector>

#include "db/statement.h"
#include "encryption/field_encryption.h"
#include "encryption/lock_settings.h"
#include "encryption/pii_fields.h"
#include "encryption/pii_rows.h"
#include "encryption/secret_text.h"

namespace brindlemar {

namespace {

constexpr const char* kFirstEncryptFailedText = "Could not encrypt personal data; nothing was changed";

// Skipping text that already looks encrypted keeps a repeated run from sealing a value twice.
bool needs_encryption(const std::optional<std::string>& value) {
  return value && !value->empty() && !looks_encrypted(*value);
}

std::expected<void, std::string> migrate_table(sqlite3* conn, const PiiTable& table, FieldCipher& cipher) {
  auto rows = read_pii_rows(conn, table);
  if (!rows) return std::unexpected(rows.error());
  // Read in the clear: wiped before they are freed, however the pass ends.
  const WipedOnExit<std::vector<PiiRow>, wipe_pii_rows> wipe{*rows};
  for (const PiiRow& row : *rows) {
    // A row holding a value that is not text is left as it is, whole.
    if (!row.all_readable) continue;
    std::uint32_t changed = 0;
    std::vector<std::string> values;
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
      if (!needs_encryption(row.values[i])) continue;
      auto sealed = cipher.seal(*row.values[i]);
      if (!sealed) return std::unexpected(std::string(kFirstEncryptFailedText));
      // Bit i stands for column i and the texts are pushed in the same order. With columns 0 and 2
      // sealed, changed is 1 + 4 = 5, the texts bind at 1 and 2, and the id at 3.
      changed |= 1u << i;
      values.push_back(std::move(*sealed));
    }
    // An empty mask would give an UPDATE without a SET list, which does not prepare.
    if (values.empty()) continue;
    auto stmt = Statement::prepare(conn, pii_update_sql(table, changed));
    if (!stmt) return std::unexpected(stmt.error());
    int index = 1;
    for (const std::string& value : values)
      if (auto r = stmt->bind_text(index++, value); !r) return std::unexpected(r.error());
    if (auto r = stmt->bind_text(index, row.id); !r) return std::unexpected(r.error());
    if (auto r = stmt->execute(); !r) return std::unexpected(r.error());
  }
  return {};
}

std::expected<void, std::string> migrate_trust_tax_ids(sqlite3* conn, FieldCipher& cipher) {
  auto rewritten = rewrite_trust_tax_ids(
      conn, [&](const std::string& plain) -> std::expected<std::optional<std::string>, std::string> {
        if (plain.empty() || looks_encrypted(plain)) return std::nullopt;
        auto sealed = cipher.seal(plain);
        if (!sealed) return std::unexpected(std::string(kFirstEncryptFailedText));
        return sealed;
      });
  if (!rewritten) return std::unexpected(rewritten.error());
  return {};
}

}  // namespace

std::expected<void, std::string> run_pii_migration(sqlite3* conn, const DataKey& key) {
  auto cipher = FieldCipher::from_key(key);
  for (const PiiTable& table : PII_FIELDS)
    if (auto r = migrate_table(conn, table, cipher); !r) return r;
  return migrate_trust_tax_ids(conn, cipher);
}

std::expected<bool, std::string> run_pii_migration_once(sqlite3* conn, const DataKey& key) {
  namespace ls = lock_settings;
  const auto done = ls::read_setting_row(conn, ls::kReadPiiMigrationDone);
  if (done && *done == "true") return false;
  if (auto r = run_pii_migration(conn, key); !r) return std::unexpected(r.error());
  // Written last: an error in the pass returns before the mark is set, so a later call tries
  // again.
  if (auto r = ls::write_setting(conn, ls::kPiiMigrationDoneKey, "true"); !r) return std::unexpected(r.error());
  return true;
}

}  // namespace brindlemar
