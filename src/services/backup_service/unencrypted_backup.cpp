#include "services/backup_service/unencrypted_backup.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "encryption/encryption_state.h"
#include "encryption/field_encryption.h"
#include "encryption/pii_fields.h"
#include "encryption/secret_text.h"
#include "models/json_text.h"
#include "models/timestamp.h"
#include "platform/files.h"
#include "services/output_files.h"

namespace brindlemar {

namespace {

// The tables the file holds, in reading order; their personal columns come from PII_FIELDS.
constexpr std::array<std::string_view, 6> kUnencryptedBackupTables = {"beneficiaries",   "trustees",         "grantors",
                                                                      "representatives", "trust_protectors", "assets"};

constexpr std::string_view kTrustIdsSql = "SELECT id FROM trusts";

// An upper bound of the pretty text's length (every character of a string escaped as \u00XX at
// worst), so the text holding the decrypted values is written into one buffer that never grows:
// a growing text would leave earlier copies of them in freed memory.
std::size_t pretty_text_bound(const nlohmann::json& value, std::size_t indent) {
  using T = nlohmann::json::value_t;
  switch (value.type()) {
    case T::string: return value.get_ref<const std::string&>().size() * 6 + 2;
    case T::array:
    case T::object: {
      std::size_t bound = 3 + indent;
      for (const auto& [key, member] : value.items())
        bound += indent + 4 + key.size() * 6 + 4 + pretty_text_bound(member, indent + 2);
      return bound;
    }
    default: return 32;
  }
}

}  // namespace

std::vector<std::string> collect_trust_ids(Statement& stmt) {
  std::vector<std::string> ids;
  for (;;) {
    auto row = stmt.step();
    if (!row || *row == StepResult::Done) return ids;
    if (auto id = stmt.text(0)) ids.push_back(std::move(*id));
  }
}

nlohmann::json read_plain_backup_rows(Statement& stmt, std::span<const std::string_view> decrypted) {
  const int count = sqlite3_column_count(stmt.raw());
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) {
    const char* name = sqlite3_column_name(stmt.raw(), i);
    names.emplace_back(name ? name : "");
  }
  nlohmann::json rows = nlohmann::json::array();
  for (;;) {
    auto row = stmt.step();
    if (!row || *row == StepResult::Done) return rows;
    nlohmann::json object = nlohmann::json::object();
    for (int i = 0; i < count; ++i) {
      auto read = stmt.optional_text(i);
      std::string value = read && *read ? std::move(**read) : std::string();
      if (looks_encrypted(value) && std::find(decrypted.begin(), decrypted.end(), names[i]) != decrypted.end())
        value = decrypt_if_encrypted(value);
      object[names[i]] = std::move(value);
    }
    rows.push_back(std::move(object));
  }
}

std::expected<std::string, std::string> export_unencrypted_backup(Database& db, std::string output_path) {
  if (!has_encryption_key()) return std::unexpected(std::string(kUnlockForUnencryptedBackupText));
  return db.read([&](sqlite3* conn) -> std::expected<std::string, std::string> {
    auto ids_stmt = Statement::prepare(conn, kTrustIdsSql);
    if (!ids_stmt) return std::unexpected(std::move(ids_stmt.error()));
    const std::vector<std::string> ids = collect_trust_ids(*ids_stmt);

    // A table whose query cannot be prepared is left out of every trust's entities.
    struct TableQuery {
      std::string_view table;
      std::span<const std::string_view> decrypted;
      Statement stmt;
    };
    std::vector<TableQuery> queries;
    for (std::string_view table : kUnencryptedBackupTables) {
      auto stmt = Statement::prepare(conn, fmt::format("SELECT * FROM {} WHERE trust_id = ?1", table));
      if (!stmt) continue;
      const PiiTable* pii = pii_fields_for_table(table);
      queries.push_back({table, pii ? pii->columns : std::span<const std::string_view>(), std::move(*stmt)});
    }

    nlohmann::json trusts = nlohmann::json::array();
    for (const std::string& id : ids) {
      nlohmann::json entities = nlohmann::json::object();
      for (TableQuery& query : queries) {
        (void)query.stmt.reset();  // a failing step of the previous trust was taken as the end of its rows
        if (auto bound = query.stmt.bind_text(1, id); !bound) return std::unexpected(bound.error());
        entities[std::string(query.table)] = read_plain_backup_rows(query.stmt, query.decrypted);
      }
      nlohmann::json trust = nlohmann::json::object();
      trust["id"] = id;
      trust["entities"] = std::move(entities);
      trusts.push_back(std::move(trust));
    }

    nlohmann::json backup = nlohmann::json::object();
    backup["exported_at"] = now_rfc3339();
    backup["trusts"] = std::move(trusts);
    backup["unencrypted"] = true;
    backup["version"] = 2;
    // The tree and the text hold every decrypted value: both are wiped once the file is written.
    std::string text;
    WipeOnExit wipe_text_on_exit{text};
    text.reserve(pretty_text_bound(backup, 0));
    write_json_value_pretty(text, backup);
    wipe_json_strings(backup);
    if (auto written = write_file(output_path, text, FileMode::Private, write_guards(conn)); !written)
      return std::unexpected(written.error());
    return fmt::format("Unencrypted backup exported to {}", output_path);
  });
}

}  // namespace brindlemar
