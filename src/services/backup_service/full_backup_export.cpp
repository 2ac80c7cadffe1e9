#include "services/backup_service/full_backup_export.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <unordered_map>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "models/json_text.h"
#include "models/timestamp.h"
#include "models/trust.h"
#include "platform/file_access.h"
#include "platform/files.h"
#include "services/backup_service/document_names.h"
#include "services/trust_service/trust_records.h"

namespace brindlemar {

namespace {

const std::string kTrustsSql = fmt::format("SELECT {} FROM trusts", kTrustColumns);
constexpr std::string_view kClausesSql = "SELECT clauses FROM trust_clause_configs WHERE trust_id = ?1";
constexpr std::string_view kLinksSql = "SELECT asset_id, beneficiary_id FROM asset_beneficiaries";

std::expected<nlohmann::json, std::string> read_column(const Statement& stmt, int index, BackupKind kind) {
  auto fail = [](std::string error) { return std::expected<nlohmann::json, std::string>(std::unexpect, std::move(error)); };
  switch (kind) {
    case BackupKind::RequiredText: {
      auto v = stmt.text(index);
      if (!v) return fail(std::move(v.error()));
      return nlohmann::json(std::move(*v));
    }
    case BackupKind::OptionalText: {
      auto v = stmt.optional_text(index);
      if (!v) return fail(std::move(v.error()));
      return *v ? nlohmann::json(std::move(**v)) : nlohmann::json(nullptr);
    }
    case BackupKind::OptionalReal: {
      auto v = stmt.optional_double(index);
      if (!v) return fail(std::move(v.error()));
      return *v && std::isfinite(**v) ? nlohmann::json(**v) : nlohmann::json(nullptr);
    }
    case BackupKind::OptionalInt32: {
      auto v = stmt.optional_int32(index);
      if (!v) return fail(std::move(v.error()));
      return *v ? nlohmann::json(static_cast<std::int64_t>(**v)) : nlohmann::json(nullptr);
    }
  }
  return nlohmann::json(nullptr);
}

std::expected<nlohmann::json, std::string> read_backup_row(const Statement& stmt, const BackupTable& table) {
  nlohmann::json row = nlohmann::json::object();
  int index = 0;
  auto take = [&](std::string_view key, BackupKind kind) -> std::expected<void, std::string> {
    auto value = read_column(stmt, index++, kind);
    if (!value) return std::unexpected(std::move(value.error()));
    row[std::string(key)] = std::move(*value);
    return {};
  };
  if (auto r = take("id", BackupKind::RequiredText); !r) return std::unexpected(r.error());
  if (auto r = take("trust_id", BackupKind::RequiredText); !r) return std::unexpected(r.error());
  for (const BackupColumn& column : table.columns)
    if (auto r = take(column.member(), column.kind); !r) return std::unexpected(r.error());
  if (auto r = take("created_at", BackupKind::OptionalText); !r) return std::unexpected(r.error());
  if (auto r = take("updated_at", BackupKind::OptionalText); !r) return std::unexpected(r.error());
  return row;
}

// The clause configuration's stored text, or null: a trust without a readable configuration is
// not a failure.
nlohmann::json read_clause_configs(Statement& stmt, std::string_view trust_id) {
  (void)stmt.reset();  // reports the previous run's failure again, which was handled then
  if (!stmt.bind_text(1, trust_id)) return nullptr;
  auto row = stmt.step();
  if (!row || *row != StepResult::Row) return nullptr;
  auto text = stmt.text(0);
  return text ? nlohmann::json(std::move(*text)) : nlohmann::json(nullptr);
}

// One table's row objects by trust id. A table is read once, whole, and split by trust: a
// query per trust would scan the table once per trust. Within a trust the rows keep the
// engine's order.
using RowsByTrust = std::unordered_map<std::string, nlohmann::json>;

std::expected<RowsByTrust, std::string> read_table(sqlite3* conn, const BackupTable& table) {
  auto stmt = Statement::prepare(conn, table.select_sql);
  if (!stmt) return std::unexpected(std::move(stmt.error()));
  auto rows = read_backup_rows(*stmt, table);
  if (!rows) return std::unexpected(std::move(rows.error()));
  RowsByTrust by_trust;
  for (nlohmann::json& row : *rows) {
    auto [it, fresh] = by_trust.try_emplace(row["trust_id"].get<std::string>(), nlohmann::json::array());
    it->second.push_back(std::move(row));
  }
  return by_trust;
}

// Each asset's linked beneficiaries, by asset id.
std::expected<std::unordered_map<std::string, nlohmann::json>, std::string> read_links(sqlite3* conn) {
  auto stmt = Statement::prepare(conn, kLinksSql);
  if (!stmt) return std::unexpected(std::move(stmt.error()));
  std::unordered_map<std::string, nlohmann::json> links;
  for (;;) {
    auto row = stmt->step();
    if (!row) return std::unexpected(row.error());
    if (*row == StepResult::Done) return links;
    auto asset = stmt->text(0);
    if (!asset) return std::unexpected(asset.error());
    auto beneficiary = stmt->text(1);
    if (!beneficiary) return std::unexpected(beneficiary.error());
    auto [it, fresh] = links.try_emplace(std::move(*asset), nlohmann::json::array());
    it->second.push_back(std::move(*beneficiary));
  }
}

std::expected<nlohmann::json, std::string> read_backup_trusts(sqlite3* conn) {
  auto trusts_stmt = Statement::prepare(conn, kTrustsSql);
  if (!trusts_stmt) return std::unexpected(std::move(trusts_stmt.error()));
  std::vector<Trust> trusts;
  for (;;) {
    auto row = trusts_stmt->step();
    if (!row) return std::unexpected(std::move(row.error()));
    if (*row == StepResult::Done) break;
    auto trust = read_trust_row(*trusts_stmt);
    if (!trust) return std::unexpected(std::move(trust.error()));
    trusts.push_back(std::move(*trust));
  }

  const auto tables = backup_tables();
  std::vector<RowsByTrust> table_rows;
  for (const BackupTable& table : tables) {
    auto rows = read_table(conn, table);
    if (!rows) return std::unexpected(std::move(rows.error()));
    table_rows.push_back(std::move(*rows));
  }
  auto links = read_links(conn);
  if (!links) return std::unexpected(std::move(links.error()));
  auto clauses = Statement::prepare(conn, kClausesSql);
  if (!clauses) return std::unexpected(std::move(clauses.error()));

  nlohmann::json out = nlohmann::json::array();
  for (const Trust& trust : trusts) {
    nlohmann::json entities = nlohmann::json::object();
    for (std::size_t i = 0; i < tables.size(); ++i) {
      const auto found = table_rows[i].find(trust.id);
      entities[std::string(tables[i].name)] =
          found != table_rows[i].end() ? std::move(found->second) : nlohmann::json::array();
    }
    for (nlohmann::json& asset : entities["assets"]) {
      const auto found = links->find(asset["id"].get<std::string>());
      asset["beneficiary_ids"] = found != links->end() ? std::move(found->second) : nlohmann::json::array();
    }
    nlohmann::json backup_trust = nlohmann::json::object();
    backup_trust["trust"] = to_json_value(trust);
    backup_trust["entities"] = std::move(entities);
    backup_trust["clause_configs"] = read_clause_configs(*clauses, trust.id);
    out.push_back(std::move(backup_trust));
  }
  return out;
}

// Copies each listed document's file into the documents folder under its name's last component.
// A file that is missing or cannot be copied is reported on standard error and skipped.
std::expected<void, std::string> copy_document_files(const nlohmann::json& trusts, const std::filesystem::path& folder) {
  std::vector<std::pair<std::string, std::string>> files;  // source path, document name
  for (const nlohmann::json& trust : trusts)
    for (const nlohmann::json& document : trust["entities"]["documents"]) {
      const nlohmann::json& path = document["original_file_path"];
      const nlohmann::json& name = document["name"];
      if (path.is_string() && !path.get_ref<const std::string&>().empty() && name.is_string())
        files.emplace_back(path.get<std::string>(), name.get<std::string>());
    }
  if (files.empty()) return {};
  if (auto made = create_folders(folder); !made) return made;
  for (const auto& [source, name] : files) {
    const auto file_name = document_file_name(name);
    struct stat st {};
    if (!file_name || ::stat(source.c_str(), &st) != 0) {
      fmt::print(stderr, "Warning: Document file not found, skipping: {}\n", source);
      continue;
    }
    if (auto copied = copy_regular_file(source, folder / *file_name, SourceLinks::Follow); !copied)
      fmt::print(stderr, "Warning: Could not copy document {}: {}\n", source, copied.error());
  }
  return {};
}

}  // namespace

std::expected<nlohmann::json, std::string> read_backup_rows(Statement& stmt, const BackupTable& table) {
  nlohmann::json rows = nlohmann::json::array();
  for (;;) {
    auto step = stmt.step();
    if (!step) return std::unexpected(std::move(step.error()));
    if (*step == StepResult::Done) return rows;
    auto row = read_backup_row(stmt, table);
    if (!row) return std::unexpected(std::move(row.error()));
    rows.push_back(std::move(*row));
  }
}

std::expected<std::string, std::string> export_full_backup(Database& db, std::string output_path) {
  auto guard = db.lock();
  if (!guard) return std::unexpected(guard.error());
  auto trusts = read_backup_trusts(guard->conn());
  if (!trusts) return std::unexpected(std::move(trusts.error()));
  if (auto copied = copy_document_files(*trusts, backup_documents_folder(output_path)); !copied)
    return std::unexpected(copied.error());

  nlohmann::json backup = nlohmann::json::object();
  backup["app_version"] = kBackupAppVersion;
  backup["backup_version"] = kBackupVersion;
  backup["exported_at"] = now_rfc3339();
  backup["trusts"] = std::move(*trusts);
  if (auto written = write_file(output_path, json_value_pretty_text(backup)); !written)
    return std::unexpected(written.error());
  return fmt::format("Backup saved to: {}", output_path);
}

}  // namespace brindlemar
