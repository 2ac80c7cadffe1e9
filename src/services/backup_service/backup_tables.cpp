#include "services/backup_service/backup_tables.h"

#include <array>
#include <iterator>
#include <vector>

#include <fmt/format.h>

#include "models/entity_tables.h"

namespace brindlemar {

namespace {

using K = BackupKind;

// What the backup adds to the entity tables' own descriptions: the texts an exported row must
// hold (and what the import stores when the member is no string), and the one member written
// under another key. Every other column is an optional value of its table's kind.
struct BackupRule {
  std::string_view table;
  std::string_view column;
  BackupKind kind;
  std::string_view key = {};
  std::string_view import_default = {};
};
constexpr BackupRule kRules[] = {
    {"beneficiaries", "name", K::RequiredText},
    {"trustees", "name", K::RequiredText},
    {"grantors", "name", K::RequiredText},
    {"representatives", "name", K::RequiredText},
    {"assets", "name", K::RequiredText},
    {"assets", "type", K::RequiredText, {}, "other"},
    {"documents", "name", K::RequiredText, {}, "document"},
    {"documents", "type", K::RequiredText, {}, "uploaded"},
    // The stored path is written as "original_file_path": on import the path is decided anew.
    {"documents", "file_path", K::OptionalText, "original_file_path"},
    {"meeting_minutes", "meeting_date", K::RequiredText},
};

BackupKind kind_of(DataRead read) {
  switch (read) {
    case DataRead::Real: return K::OptionalReal;
    case DataRead::Boolean:
    case DataRead::Integer: return K::OptionalInt32;
    case DataRead::Text: break;
  }
  return K::OptionalText;
}

// The table's columns between trust_id and created_at: its name, then its described columns.
std::vector<BackupColumn> backup_columns(const EntityTable& table) {
  std::vector<BackupColumn> columns = {{"name"}};
  for (const EntityColumn& c : table.columns) columns.push_back({c.column, kind_of(c.read)});
  for (const BackupRule& rule : kRules)
    if (rule.table == table.table)
      for (BackupColumn& c : columns)
        if (c.column == rule.column) c = {c.column, rule.kind, rule.key, rule.import_default};
  return columns;
}

BackupTable describe(std::string_view name, std::span<const BackupColumn> columns, bool maps_ids) {
  std::string list = "id, trust_id";
  std::string params = "?1, ?2";
  int n = kBackupLeadingColumns;
  for (const BackupColumn& c : columns) {
    list += fmt::format(", {}", c.column);
    params += fmt::format(", ?{}", ++n);
  }
  list += ", created_at, updated_at";
  params += fmt::format(", ?{}, ?{}", n + 1, n + 2);
  return BackupTable{name,
                     columns,
                     maps_ids,
                     fmt::format("SELECT trust_id, rowid FROM {} ORDER BY rowid", name),
                     fmt::format("SELECT {}, rowid FROM {} WHERE rowid >= ?1 ORDER BY rowid", list, name),
                     fmt::format("INSERT INTO {} ({}) VALUES ({})", name, list, params)};
}

}  // namespace

std::span<const BackupTable> backup_tables() {
  // Built on first use, so no other static initialiser can see it unbuilt. The import inserts
  // in this order, the order of the entity tables; documents and meeting minutes keep no ids for
  // the asset links.
  static const auto columns = [] {
    std::array<std::vector<BackupColumn>, std::size(kEntityTables)> all;
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = backup_columns(kEntityTables[i]);
    return all;
  }();
  static const auto tables = [] {
    std::array<BackupTable, std::size(kEntityTables)> all;
    for (std::size_t i = 0; i < all.size(); ++i) {
      const std::string_view name = kEntityTables[i].table;
      all[i] = describe(name, columns[i], name != "documents" && name != "meeting_minutes");
    }
    return all;
  }();
  return tables;
}

}  // namespace brindlemar
