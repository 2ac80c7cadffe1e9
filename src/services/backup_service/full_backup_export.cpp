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

#include "base/logger.h"
#include "db/statement.h"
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

const std::string kTrustsSql = fmt::format("SELECT {}, rowid FROM trusts", kTrustColumns);
constexpr int kTrustRowidColumn = 13;  // after the trust's columns
constexpr std::string_view kClausesSql = "SELECT clauses FROM trust_clause_configs WHERE trust_id = ?1";
constexpr std::string_view kLinksSql = "SELECT asset_id, beneficiary_id FROM asset_beneficiaries";

// The file is written as it is read, never held whole: the trusts are read in the engine's order
// and each entity table through one query that hands its rows over grouped by trust in that same
// order (SQLite sorts them, spilling to temporary files when they are many), so every table is
// read once, side by side, and the export holds one row of each and a buffer of printed text.
// Everything is read in one read transaction.

// The printed text goes to the file whenever this much of it has gathered.
constexpr std::size_t kFlushBytes = 1 << 18;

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
std::vector<RowMember> row_members(const BackupTable& table) {
  std::vector<RowMember> members = {{"id", 0, BackupKind::RequiredText}, {"trust_id", 1, BackupKind::RequiredText}};
  int index = kBackupLeadingColumns;
  for (const BackupColumn& column : table.columns) members.push_back({column.member(), index++, column.kind});
  members.push_back({"created_at", index++, BackupKind::OptionalText});
  members.push_back({"updated_at", index, BackupKind::OptionalText});
  if (table.name == "assets") members.push_back({"beneficiary_ids", kLinkedIds, BackupKind::OptionalText});
  if (table.name == "documents") members.push_back({kBackupFileNameKey, kBackupFileName, BackupKind::OptionalText});
  std::sort(members.begin(), members.end(), [](const RowMember& a, const RowMember& b) { return a.key < b.key; });
  return members;
}

// The column after a table's own in its by-trust query: the row's trust's rowid.
int trust_rowid_column(const BackupTable& table) {
  return kBackupLeadingColumns + static_cast<int>(table.columns.size()) + kBackupTrailingColumns;
}

std::expected<void, std::string> write_column(JsonPrettyWriter& out, const Statement& stmt, int index,
                                              BackupKind kind) {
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
// reports it; empty when every column reads.
std::string first_column_error(const Statement& stmt, const std::vector<RowMember>& members) {
  std::vector<RowMember> in_order;
  for (const RowMember& m : members)
    if (m.column >= 0) in_order.push_back(m);
  std::sort(in_order.begin(), in_order.end(),
            [](const RowMember& a, const RowMember& b) { return a.column < b.column; });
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

// The files of the listed trusts' documents, in trust order and then the engine's; every row of
// the documents table is checked on the way.
std::expected<std::vector<DocumentFile>, std::string> read_document_files(sqlite3* conn, const BackupTable& table) {
  auto stmt = Statement::prepare(conn, table.by_trust_sql);
  if (!stmt) return std::unexpected(std::move(stmt.error()));
  const auto members = row_members(table);
  int path_column = -1, name_column = -1;
  for (const RowMember& m : members) {
    if (m.key == "original_file_path") path_column = m.column;
    if (m.key == "name") name_column = m.column;
  }
  const int trust_column = trust_rowid_column(table);
  std::vector<DocumentFile> files;
  for (;;) {
    auto step = stmt->step();
    if (!step) return std::unexpected(std::move(step.error()));
    if (*step == StepResult::Done) return files;
    if (std::string error = first_column_error(*stmt, members); !error.empty())
      return std::unexpected(std::move(error));
    if (stmt->is_null(trust_column) || stmt->is_null(path_column)) continue;
    const std::string_view path = *stmt->text_view(path_column);
    if (!path.empty())
      files.push_back(
          {std::string(*stmt->text_view(0)), std::string(path), std::string(*stmt->text_view(name_column))});
  }
}

// Prints the file into a buffer that goes to `fd` as it fills.
class BackupWriter {
 public:
  BackupWriter(sqlite3* conn, const LinkedIds& links, const BackupFileNames& file_names)
      : conn_(conn), links_(links), file_names_(file_names), out_(text_) {}

  std::expected<void, std::string> write(int fd, const std::optional<nlohmann::json>& field_key) {
    fd_ = fd;
    if (auto opened = open_cursors(); !opened) return opened;
    text_.reserve(kFlushBytes + (kFlushBytes >> 2));
    out_.begin_object();
    out_.key("app_version");
    out_.string(kBackupAppVersion);
    out_.key("backup_version");
    out_.string(kBackupVersion);
    out_.key("exported_at");
    out_.string(now_rfc3339());
    if (field_key) {
      out_.key(kBackupFieldKeyMember);
      out_.value(*field_key);
    }
    out_.key("trusts");
    out_.begin_array();
    for (;;) {
      auto row = trusts_->step();
      if (!row) return std::unexpected(std::move(row.error()));
      if (*row == StepResult::Done) break;
      if (auto written = write_trust(); !written) return written;
    }
    out_.end();
    out_.end();
    return flush(0);
  }

 private:
  // A table's rows as its by-trust query hands them over; `row` says whether one is current.
  struct Cursor {
    Statement stmt;
    std::vector<RowMember> members;
    int trust_column;
    bool row = false;
  };

  std::expected<void, std::string> open_cursors() {
    auto trusts = Statement::prepare(conn_, kTrustsSql);
    if (!trusts) return std::unexpected(std::move(trusts.error()));
    trusts_.emplace(std::move(*trusts));
    auto clauses = Statement::prepare(conn_, kClausesSql);
    if (!clauses) return std::unexpected(std::move(clauses.error()));
    clauses_.emplace(std::move(*clauses));
    const auto tables = backup_tables();
    for (const BackupTable& table : tables) {
      auto stmt = Statement::prepare(conn_, table.by_trust_sql);
      if (!stmt) return std::unexpected(std::move(stmt.error()));
      cursors_.push_back({std::move(*stmt), row_members(table), trust_rowid_column(table)});
    }
    // Rows of no listed trust come first: they are checked and left out.
    for (Cursor& cursor : cursors_) {
      for (;;) {
        if (auto next = advance(cursor); !next) return next;
        if (!cursor.row || !cursor.stmt.is_null(cursor.trust_column)) break;
        if (std::string error = first_column_error(cursor.stmt, cursor.members); !error.empty())
          return std::unexpected(std::move(error));
      }
    }
    for (std::size_t i = 0; i < tables.size(); ++i) by_name_.push_back(i);
    // The entity arrays in key order.
    std::sort(by_name_.begin(), by_name_.end(),
              [&](std::size_t a, std::size_t b) { return tables[a].name < tables[b].name; });
    return {};
  }

  static std::expected<void, std::string> advance(Cursor& cursor) {
    auto step = cursor.stmt.step();
    if (!step) return std::unexpected(std::move(step.error()));
    cursor.row = *step == StepResult::Row;
    return {};
  }

  // The trust of the trusts query's current row, with its rows of every table.
  std::expected<void, std::string> write_trust() {
    auto trust = read_trust_row(*trusts_);
    if (!trust) return std::unexpected(std::move(trust.error()));
    const std::int64_t rowid = sqlite3_column_int64(trusts_->raw(), kTrustRowidColumn);
    out_.begin_object();
    out_.key("clause_configs");
    write_clause_configs(trust->id);
    out_.key("entities");
    out_.begin_object();
    const auto tables = backup_tables();
    for (const std::size_t i : by_name_) {
      out_.key(tables[i].name);
      out_.begin_array();
      Cursor& cursor = cursors_[i];
      while (cursor.row && sqlite3_column_int64(cursor.stmt.raw(), cursor.trust_column) == rowid) {
        if (auto written = write_row(cursor); !written) return written;
        if (auto next = advance(cursor); !next) return next;
      }
      out_.end();
    }
    out_.end();
    out_.key("trust");
    out_.value(to_json_value(*trust));
    out_.end();
    return flush(kFlushBytes);
  }

  // The trust's stored clause configuration, or null when it has no readable one.
  void write_clause_configs(const std::string& trust_id) {
    Statement& stmt = *clauses_;
    if (stmt.reset() && stmt.bind_text(1, trust_id)) {
      if (auto row = stmt.step(); row && *row == StepResult::Row)
        if (auto clauses = stmt.text_view(0); clauses) {
          out_.string(*clauses);
          return;
        }
    }
    out_.null();
  }

  std::expected<void, std::string> write_row(const Cursor& cursor) {
    const Statement& stmt = cursor.stmt;
    out_.begin_object();
    for (const RowMember& m : cursor.members) {
      if (m.column == kBackupFileName) {
        write_file_name(stmt, m);
        continue;
      }
      out_.key_printed(m.printed_key);
      if (m.column == kLinkedIds) {
        write_linked_ids(stmt);
        continue;
      }
      if (auto written = write_column(out_, stmt, m.column, m.kind); !written)
        return std::unexpected(first_column_error(stmt, cursor.members));
    }
    out_.end();
    return {};
  }

  void write_linked_ids(const Statement& stmt) {
    out_.begin_array();
    if (auto id = stmt.text_view(0); id) {
      key_.assign(*id);
      if (const auto found = links_.find(key_); found != links_.end())
        for (const std::string& beneficiary : found->second) out_.string(beneficiary);
    }
    out_.end();
  }

  void write_file_name(const Statement& stmt, const RowMember& member) {
    if (file_names_.empty()) return;
    auto id = stmt.text_view(0);
    if (!id) return;
    key_.assign(*id);
    const auto found = file_names_.find(key_);
    if (found == file_names_.end()) return;
    out_.key_printed(member.printed_key);
    out_.string(found->second);
  }

  std::expected<void, std::string> flush(std::size_t at_least) {
    if (text_.size() < at_least) return {};
    auto written = write_all(fd_, text_);
    if (written) start_writeback(fd_, file_size_, text_.size());  // the file's final flush then waits less
    file_size_ += text_.size();
    text_.clear();
    return written;
  }

  sqlite3* conn_;
  const LinkedIds& links_;
  const BackupFileNames& file_names_;
  std::string text_;
  JsonPrettyWriter out_;
  int fd_ = -1;
  std::size_t file_size_ = 0;  // written so far
  std::optional<Statement> trusts_, clauses_;
  std::vector<Cursor> cursors_;  // in backup_tables() order
  std::vector<std::size_t> by_name_;
  std::string key_;
};

// "will (2).pdf" for "will.pdf" and 2.
std::string numbered_file_name(const std::string& name, int n) {
  const std::filesystem::path path(name);
  return fmt::format("{} ({}){}", path.stem().string(), n, path.extension().string());
}

// The copies one export made, so an export that fails after them can take them back.
struct DocumentCopies {
  BackupFileNames renamed;
  std::vector<std::filesystem::path> made;
  bool made_folder = false;

  void remove(const std::filesystem::path& folder) const {
    for (const std::filesystem::path& copy : made) ::unlink(copy.c_str());
    if (made_folder) ::rmdir(folder.c_str());  // only while it is empty
  }
};

// Copies each listed document's file into the documents folder under its name's last component.
// A file already there is never replaced: one with the same bytes serves as the copy, one with
// other bytes (or anything that is not a regular file) leaves the name to it, and the copy takes
// the first free numbered name, which is answered for that document. A file that is missing or
// cannot be copied is logged and skipped.
std::expected<DocumentCopies, std::string> copy_document_files(const std::vector<DocumentFile>& files,
                                                               const std::filesystem::path& folder,
                                                               const WriteGuards& guards) {
  constexpr int kMostNumberedNames = 10000;
  DocumentCopies copies;
  if (files.empty()) return copies;
  std::error_code absent;
  copies.made_folder = !std::filesystem::exists(folder, absent);
  if (auto made = create_private_folder(folder); !made) return std::unexpected(std::move(made.error()));
  for (const DocumentFile& file : files) {
    const auto file_name = document_file_name(file.name);
    std::error_code missing;
    if (!file_name || !std::filesystem::exists(file.source, missing)) {
      log_warn(kTargetLib, "Document file not found, skipping: {}", file.source);
      continue;
    }
    for (int n = 1; n <= kMostNumberedNames; ++n) {
      const std::string candidate = n == 1 ? *file_name : numbered_file_name(*file_name, n);
      const std::filesystem::path target = folder / candidate;
      struct stat st {};
      bool placed = false;
      if (::lstat(target.c_str(), &st) != 0) {
        if (errno != ENOENT) {
          log_warn(kTargetLib, "Could not copy document {}: {}", file.source, os_error_text(errno));
          break;
        }
        auto copied = copy_regular_file(file.source, target, SourceLinks::Follow, FileMode::Private, guards);
        if (!copied) {
          log_warn(kTargetLib, "Could not copy document {}: {}", file.source, copied.error());
          break;
        }
        copies.made.push_back(target);
        placed = true;
      } else {
        placed = S_ISREG(st.st_mode) && same_content(file.source, target);
      }
      if (placed) {
        if (n > 1) copies.renamed[file.id] = candidate;
        break;
      }
    }
  }
  return copies;
}

}  // namespace

std::expected<std::string, std::string> export_full_backup(Database& db, std::string output_path) {
  return db.read([&](sqlite3* conn) -> std::expected<std::string, std::string> {
    // One read transaction: every query sees the same rows.
    auto reading = Transaction::begin(conn);
    if (!reading) return std::unexpected(std::move(reading.error()));
    const auto tables = backup_tables();
    const auto documents_table =
        std::find_if(tables.begin(), tables.end(), [](const BackupTable& t) { return t.name == "documents"; });
    auto documents = read_document_files(conn, *documents_table);
    if (!documents) return std::unexpected(std::move(documents.error()));
    auto links = read_links(conn);
    if (!links) return std::unexpected(std::move(links.error()));
    const std::optional<nlohmann::json> field_key = backup_field_key_member(conn);
    const WriteGuards guards = write_guards(conn);
    // A refused backup path copies nothing beside it.
    if (auto target = checked_write_target(output_path, guards); !target) return std::unexpected(target.error());
    const std::filesystem::path folder = backup_documents_folder(output_path);
    auto copies = copy_document_files(*documents, folder, guards);
    if (!copies) return std::unexpected(copies.error());
    BackupWriter writer(conn, *links, copies->renamed);
    if (auto written =
            replace_file(output_path, FileMode::Private, guards, [&](int fd) { return writer.write(fd, field_key); });
        !written) {
      // A backup that could not be written (an unreadable row, a full disk) leaves no copies.
      copies->remove(folder);
      return std::unexpected(written.error());
    }
    return fmt::format("Backup saved to: {}", output_path);
  });
}

}  // namespace brindlemar
