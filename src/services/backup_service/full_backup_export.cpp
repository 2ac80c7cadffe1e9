#include "services/backup_service/full_backup_export.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "models/json_text.h"
#include "models/timestamp.h"
#include "models/trust.h"
#include "platform/file_access.h"
#include "platform/files.h"
#include "services/backup_service/backup_field_key.h"
#include "services/backup_service/document_names.h"
#include "services/output_files.h"
#include "services/trust_service/trust_records.h"

namespace brindlemar {

namespace {

const std::string kTrustsSql = fmt::format("SELECT {} FROM trusts", kTrustColumns);
constexpr std::string_view kClausesSql = "SELECT trust_id, clauses FROM trust_clause_configs";
constexpr std::string_view kLinksSql = "SELECT asset_id, beneficiary_id FROM asset_beneficiaries";

// The file is written as it is read, never built as one tree: each table is read once, whole,
// and its rows printed at the depth they take in the file (a query per trust would scan the
// table once per trust); the trusts are then put together from those printed rows.

// Depth of a row object in the file: root, "trusts", the trust, "entities", the table's array.
constexpr int kRowDepth = 5;

// A member of a row object: the index of its column in the table's SELECT, or kLinkedIds for an
// asset's linked beneficiaries, or kBackupFileName for the name a document's file was given in
// the documents folder when its own name was taken there (written only for those documents).
constexpr int kLinkedIds = -1;
constexpr int kBackupFileName = -2;
struct RowMember {
  std::string_view key;
  int column;
  BackupKind kind;
  std::string printed_key = JsonPrettyWriter::printed_key(key);
};

// A table's members in ascending key order, the order the file holds them in.
std::vector<RowMember> row_members(const BackupTable& table, bool with_links, bool with_file_names) {
  std::vector<RowMember> members = {{"id", 0, BackupKind::RequiredText}, {"trust_id", 1, BackupKind::RequiredText}};
  int index = kBackupLeadingColumns;
  for (const BackupColumn& column : table.columns) members.push_back({column.member(), index++, column.kind});
  members.push_back({"created_at", index++, BackupKind::OptionalText});
  members.push_back({"updated_at", index, BackupKind::OptionalText});
  if (with_links) members.push_back({"beneficiary_ids", kLinkedIds, BackupKind::OptionalText});
  if (with_file_names) members.push_back({kBackupFileNameKey, kBackupFileName, BackupKind::OptionalText});
  std::sort(members.begin(), members.end(), [](const RowMember& a, const RowMember& b) { return a.key < b.key; });
  return members;
}

std::expected<void, std::string> write_column(JsonPrettyWriter& out, const Statement& stmt, int index, BackupKind kind) {
  switch (kind) {
    case BackupKind::RequiredText:
    case BackupKind::OptionalText: {
      if (kind == BackupKind::OptionalText && stmt.is_null(index)) {
        out.null();
        return {};
      }
      auto v = stmt.text_view(index);
      if (!v) return std::unexpected(std::move(v.error()));
      out.string(*v);
      return {};
    }
    case BackupKind::OptionalReal: {
      auto v = stmt.optional_double(index);
      if (!v) return std::unexpected(std::move(v.error()));
      if (*v && std::isfinite(**v)) out.real(**v);
      else out.null();
      return {};
    }
    case BackupKind::OptionalInt32: {
      auto v = stmt.optional_int32(index);
      if (!v) return std::unexpected(std::move(v.error()));
      if (*v) out.integer(**v);
      else out.null();
      return {};
    }
  }
  return {};
}

// The error of a row's first unreadable column in column order, as a row read column by column
// reports it.
std::string first_column_error(const Statement& stmt, const std::vector<RowMember>& members) {
  std::vector<RowMember> in_order;
  for (const RowMember& m : members)
    if (m.column >= 0) in_order.push_back(m);
  std::sort(in_order.begin(), in_order.end(), [](const RowMember& a, const RowMember& b) { return a.column < b.column; });
  std::string scratch;
  JsonPrettyWriter out(scratch);
  for (const RowMember& m : in_order)
    if (auto written = write_column(out, stmt, m.column, m.kind); !written) return std::move(written.error());
  return {};
}

using LinkedIds = std::unordered_map<std::string, std::vector<std::string>>;

// Each asset's linked beneficiaries, by asset id.
std::expected<LinkedIds, std::string> read_links(sqlite3* conn) {
  auto stmt = Statement::prepare(conn, kLinksSql);
  if (!stmt) return std::unexpected(std::move(stmt.error()));
  LinkedIds links;
  for (;;) {
    auto row = stmt->step();
    if (!row) return std::unexpected(row.error());
    if (*row == StepResult::Done) return links;
    auto asset = stmt->text(0);
    if (!asset) return std::unexpected(asset.error());
    auto beneficiary = stmt->text(1);
    if (!beneficiary) return std::unexpected(beneficiary.error());
    links[std::move(*asset)].push_back(std::move(*beneficiary));
  }
}

// A document file to copy: the document's id, its stored path and its name.
struct DocumentFile {
  std::string id;
  std::string source;
  std::string name;
};

// The documents' file names in the documents folder, by document id, where they differ from
// the name's own last component.
using BackupFileNames = std::unordered_map<std::string, std::string>;

// One table's rows, printed, and which of them belong to which trust (by the trust's position).
// Within a trust the rows keep the engine's order; rows of no listed trust are read (a row that
// cannot be read fails the export) but left out.
struct PrintedTable {
  std::string text;
  std::vector<std::vector<std::pair<std::size_t, std::size_t>>> rows;  // per trust: offset, length in text
};

class TableReader {
 public:
  TableReader(const std::unordered_map<std::string, std::size_t>& trust_index, const LinkedIds& links,
              std::vector<std::vector<DocumentFile>>& documents, const BackupFileNames* file_names = nullptr)
      : trust_index_(trust_index), links_(links), documents_(documents), file_names_(file_names) {}

  std::expected<PrintedTable, std::string> read(sqlite3* conn, const BackupTable& table) {
    auto stmt = Statement::prepare(conn, table.select_sql);
    if (!stmt) return std::unexpected(std::move(stmt.error()));
    const bool is_assets = table.name == "assets";
    const bool is_documents = table.name == "documents";
    const auto members = row_members(table, is_assets, is_documents && file_names_ != nullptr);
    int path_column = -1, name_column = -1;
    for (const RowMember& m : members) {
      if (m.key == "original_file_path") path_column = m.column;
      if (m.key == "name") name_column = m.column;
    }
    PrintedTable printed;
    printed.rows.resize(trust_index_.size());
    JsonPrettyWriter out(printed.text, kRowDepth);
    for (;;) {
      auto step = stmt->step();
      if (!step) return std::unexpected(std::move(step.error()));
      if (*step == StepResult::Done) return printed;
      const std::size_t row_start = printed.text.size();
      out.begin_object();
      for (const RowMember& m : members) {
        if (m.column == kBackupFileName) {
          write_file_name(out, *stmt, m);
          continue;
        }
        out.key_printed(m.printed_key);
        if (m.column == kLinkedIds) {
          write_linked_ids(out, *stmt);
          continue;
        }
        if (auto written = write_column(out, *stmt, m.column, m.kind); !written)
          return std::unexpected(first_column_error(*stmt, members));
      }
      out.end();
      key_.assign(*stmt->text_view(1));  // read above, so known to be text
      const auto trust = trust_index_.find(key_);
      if (trust == trust_index_.end()) continue;
      printed.rows[trust->second].emplace_back(row_start, printed.text.size() - row_start);
      if (is_documents && !stmt->is_null(path_column)) {
        const std::string_view path = *stmt->text_view(path_column);
        if (!path.empty())
          documents_[trust->second].push_back(
              {std::string(*stmt->text_view(0)), std::string(path), std::string(*stmt->text_view(name_column))});
      }
    }
  }

 private:
  void write_linked_ids(JsonPrettyWriter& out, const Statement& stmt) {
    out.begin_array();
    if (auto id = stmt.text_view(0); id) {
      key_.assign(*id);
      if (const auto found = links_.find(key_); found != links_.end())
        for (const std::string& beneficiary : found->second) out.string(beneficiary);
    }
    out.end();
  }

  void write_file_name(JsonPrettyWriter& out, const Statement& stmt, const RowMember& member) {
    auto id = stmt.text_view(0);
    if (!id) return;
    key_.assign(*id);
    const auto found = file_names_->find(key_);
    if (found == file_names_->end()) return;
    out.key_printed(member.printed_key);
    out.string(found->second);
  }

  const std::unordered_map<std::string, std::size_t>& trust_index_;
  const LinkedIds& links_;
  std::vector<std::vector<DocumentFile>>& documents_;
  const BackupFileNames* file_names_;
  std::string key_;
};

// Each listed trust's stored clause configuration, by the trust's position; a trust without a
// readable configuration has none, which is not a failure.
std::expected<std::vector<std::optional<std::string>>, std::string> read_clause_configs(
    sqlite3* conn, const std::unordered_map<std::string, std::size_t>& trust_index) {
  auto stmt = Statement::prepare(conn, kClausesSql);
  if (!stmt) return std::unexpected(std::move(stmt.error()));
  std::vector<std::optional<std::string>> configs(trust_index.size());
  std::string key;
  for (;;) {
    auto row = stmt->step();
    if (!row) return configs;  // the rest stay without one, as an unreadable row would
    if (*row == StepResult::Done) return configs;
    auto trust_id = stmt->text_view(0);
    auto clauses = stmt->text_view(1);
    if (!trust_id || !clauses) continue;
    key.assign(*trust_id);
    if (const auto found = trust_index.find(key); found != trust_index.end()) configs[found->second].emplace(*clauses);
  }
}

struct BackupContents {
  std::unordered_map<std::string, std::size_t> trust_index;
  LinkedIds links;
  std::vector<Trust> trusts;
  std::vector<PrintedTable> tables;  // in backup_tables() order
  std::vector<DocumentFile> documents;  // in trust order, then the engine's
  std::vector<std::optional<std::string>> clause_configs;  // by trust
  std::optional<nlohmann::json> field_key;  // the form of the key the personal values are under
};

std::expected<BackupContents, std::string> read_backup_contents(sqlite3* conn) {
  auto trusts_stmt = Statement::prepare(conn, kTrustsSql);
  if (!trusts_stmt) return std::unexpected(std::move(trusts_stmt.error()));
  BackupContents contents;
  auto& trust_index = contents.trust_index;
  for (;;) {
    auto row = trusts_stmt->step();
    if (!row) return std::unexpected(std::move(row.error()));
    if (*row == StepResult::Done) break;
    auto trust = read_trust_row(*trusts_stmt);
    if (!trust) return std::unexpected(std::move(trust.error()));
    trust_index.emplace(trust->id, contents.trusts.size());
    contents.trusts.push_back(std::move(*trust));
  }
  auto links = read_links(conn);
  if (!links) return std::unexpected(std::move(links.error()));
  contents.links = std::move(*links);
  std::vector<std::vector<DocumentFile>> documents(contents.trusts.size());
  TableReader reader(trust_index, contents.links, documents);
  for (const BackupTable& table : backup_tables()) {
    auto printed = reader.read(conn, table);
    if (!printed) return std::unexpected(std::move(printed.error()));
    contents.tables.push_back(std::move(*printed));
  }
  for (auto& files : documents)
    for (auto& file : files) contents.documents.push_back(std::move(file));
  auto configs = read_clause_configs(conn, trust_index);
  if (!configs) return std::unexpected(std::move(configs.error()));
  contents.clause_configs = std::move(*configs);
  contents.field_key = backup_field_key_member(conn);
  return contents;
}

// The file's text in pieces: the printed rows as they are, and between them the text around them,
// printed here. Nothing is copied into one buffer.
struct BackupText {
  std::string around;  // everything but the rows
  std::vector<std::pair<std::size_t, std::string_view>> rows;  // where in `around` each row goes

  std::vector<std::string_view> pieces() const {
    std::vector<std::string_view> out;
    out.reserve(2 * rows.size() + 1);
    std::size_t from = 0;
    for (const auto& [at, row] : rows) {
      out.push_back(std::string_view(around).substr(from, at - from));
      out.push_back(row);
      from = at;
    }
    out.push_back(std::string_view(around).substr(from));
    return out;
  }
};

BackupText backup_text(const BackupContents& contents) {
  const auto tables = backup_tables();
  std::vector<std::size_t> by_name(tables.size());  // entity arrays in key order
  for (std::size_t i = 0; i < by_name.size(); ++i) by_name[i] = i;
  std::sort(by_name.begin(), by_name.end(), [&](std::size_t a, std::size_t b) { return tables[a].name < tables[b].name; });

  BackupText text;
  std::size_t rows = 0;
  for (const PrintedTable& table : contents.tables)
    for (const auto& trust_rows : table.rows) rows += trust_rows.size();
  text.rows.reserve(rows);
  text.around.reserve(contents.trusts.size() * 2048);
  JsonPrettyWriter out(text.around);
  out.begin_object();
  out.key("app_version");
  out.string(kBackupAppVersion);
  out.key("backup_version");
  out.string(kBackupVersion);
  out.key("exported_at");
  out.string(now_rfc3339());
  if (contents.field_key) {
    out.key(kBackupFieldKeyMember);
    out.value(*contents.field_key);
  }
  out.key("trusts");
  out.begin_array();
  for (std::size_t t = 0; t < contents.trusts.size(); ++t) {
    const Trust& trust = contents.trusts[t];
    out.begin_object();
    out.key("clause_configs");
    if (const auto& clauses = contents.clause_configs[t]) out.string(*clauses);
    else out.null();
    out.key("entities");
    out.begin_object();
    for (const std::size_t i : by_name) {
      out.key(tables[i].name);
      out.begin_array();
      const PrintedTable& table = contents.tables[i];
      for (const auto& [offset, length] : table.rows[t]) {
        out.printed({});  // what goes before the row: it follows in the file
        text.rows.emplace_back(text.around.size(), std::string_view(table.text).substr(offset, length));
      }
      out.end();
    }
    out.end();
    out.key("trust");
    out.value(to_json_value(trust));
    out.end();
  }
  out.end();
  out.end();
  return text;
}

// "will (2).pdf" for "will.pdf" and 2.
std::string numbered_file_name(const std::string& name, int n) {
  const std::filesystem::path path(name);
  return fmt::format("{} ({}){}", path.stem().string(), n, path.extension().string());
}

// Copies each listed document's file into the documents folder under its name's last component.
// A file already there is never replaced: one with the same bytes serves as the copy, one with
// other bytes (or anything that is not a regular file) leaves the name to it, and the copy takes
// the first free numbered name, which is answered for that document. A file that is missing or
// cannot be copied is reported on standard error and skipped.
std::expected<BackupFileNames, std::string> copy_document_files(const std::vector<DocumentFile>& files,
                                                                const std::filesystem::path& folder,
                                                                const WriteGuards& guards) {
  constexpr int kMostNumberedNames = 10000;
  BackupFileNames renamed;
  if (files.empty()) return renamed;
  if (auto made = create_private_folder(folder); !made) return std::unexpected(std::move(made.error()));
  for (const DocumentFile& file : files) {
    const auto file_name = document_file_name(file.name);
    std::error_code missing;
    if (!file_name || !std::filesystem::exists(file.source, missing)) {
      fmt::print(stderr, "Warning: Document file not found, skipping: {}\n", file.source);
      continue;
    }
    for (int n = 1; n <= kMostNumberedNames; ++n) {
      const std::string candidate = n == 1 ? *file_name : numbered_file_name(*file_name, n);
      const std::filesystem::path target = folder / candidate;
      struct stat st {};
      bool placed = false;
      if (::lstat(target.c_str(), &st) != 0) {
        if (errno != ENOENT) {
          fmt::print(stderr, "Warning: Could not copy document {}: {}\n", file.source, os_error_text(errno));
          break;
        }
        auto copied = copy_regular_file(file.source, target, SourceLinks::Follow, FileMode::Private, guards);
        if (!copied) {
          fmt::print(stderr, "Warning: Could not copy document {}: {}\n", file.source, copied.error());
          break;
        }
        placed = true;
      } else {
        placed = S_ISREG(st.st_mode) && same_content(file.source, target);
      }
      if (placed) {
        if (n > 1) renamed[file.id] = candidate;
        break;
      }
    }
  }
  return renamed;
}

}  // namespace

std::expected<std::string, std::string> export_full_backup(Database& db, std::string output_path) {
  auto guard = db.lock();
  if (!guard) return std::unexpected(guard.error());
  sqlite3* conn = guard->conn();
  auto contents = read_backup_contents(conn);
  if (!contents) return std::unexpected(std::move(contents.error()));
  const WriteGuards guards = write_guards(conn);
  // A refused backup path copies nothing beside it.
  if (auto target = checked_write_target(output_path, guards); !target) return std::unexpected(target.error());
  auto renamed = copy_document_files(contents->documents, backup_documents_folder(output_path), guards);
  if (!renamed) return std::unexpected(renamed.error());
  if (!renamed->empty()) {
    // The documents are printed again, now with the names their files were given.
    std::vector<std::vector<DocumentFile>> scratch(contents->trusts.size());
    TableReader reader(contents->trust_index, contents->links, scratch, &*renamed);
    const auto tables = backup_tables();
    for (std::size_t i = 0; i < tables.size(); ++i) {
      if (tables[i].name != "documents") continue;
      auto printed = reader.read(conn, tables[i]);
      if (!printed) return std::unexpected(std::move(printed.error()));
      contents->tables[i] = std::move(*printed);
    }
  }
  const BackupText text = backup_text(*contents);
  if (auto written = write_file(output_path, text.pieces(), FileMode::Private, guards); !written)
    return std::unexpected(written.error());
  return fmt::format("Backup saved to: {}", output_path);
}

}  // namespace brindlemar
