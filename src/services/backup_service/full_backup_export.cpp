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
#include "db/rows.h"
#include "db/statement.h"
#include "models/json_text.h"
#include "models/record_fields.h"
#include "models/timestamp.h"
#include "models/trust.h"
#include "platform/file_access.h"
#include "platform/file_appender.h"
#include "platform/files.h"
#include "services/backup_service/backup_field_key.h"
#include "services/backup_service/document_names.h"
#include "services/backup_service/rows_by_trust.h"
#include "services/output_files.h"
#include "services/terms_service/clause_configs.h"
#include "services/trust_service/trust_records.h"

namespace brindlemar {

namespace {

const std::string kTrustsSql = fmt::format("SELECT {} FROM trusts ORDER BY rowid", kTrustColumns);
constexpr std::string_view kLinksSql = "SELECT asset_id, beneficiary_id FROM asset_beneficiaries";

// The file is written as it is read, never held whole: the trusts are read in the engine's order
// and each entity table's rows grouped by trust in that same order (rows_by_trust.h), so the
// export holds one row of each table, the tables' rowids and a buffer of printed text.
// Everything is read in one read transaction.

// The printed text goes to the file whenever this much of it has gathered, and is started on its
// way to disk at once.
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
  std::string line = {};  // ",", a new line at the members' depth and the printed key
};

// A table's columns in the order of its SELECT: id, trust_id, the described ones, the times.
std::vector<RowMember> column_members(const BackupTable& table) {
  std::vector<RowMember> members = {{"id", 0, BackupKind::RequiredText}, {"trust_id", 1, BackupKind::RequiredText}};
  int index = kBackupLeadingColumns;
  for (const BackupColumn& column : table.columns) members.push_back({column.member(), index++, column.kind});
  members.push_back({"created_at", index++, BackupKind::OptionalText});
  members.push_back({"updated_at", index, BackupKind::OptionalText});
  return members;
}

// A table's members in ascending key order, the order the file holds them in.
std::vector<RowMember> row_members(const BackupTable& table) {
  std::vector<RowMember> members = column_members(table);
  if (table.name == "assets") members.push_back({"beneficiary_ids", kLinkedIds, BackupKind::OptionalText});
  if (table.name == "documents") members.push_back({kBackupFileNameKey, kBackupFileName, BackupKind::OptionalText});
  std::sort(members.begin(), members.end(), [](const RowMember& a, const RowMember& b) { return a.key < b.key; });
  return members;
}

// A column's value printed as the writer prints it after a key.
std::expected<void, std::string> write_column(std::string& out, const Statement& stmt, int index, BackupKind kind) {
  switch (kind) {
    case BackupKind::RequiredText:
    case BackupKind::OptionalText: {
      if (kind == BackupKind::OptionalText && stmt.is_null(index)) {
        out.append("null");
        return {};
      }
      auto v = stmt.text_view(index);
      if (!v) return std::unexpected(std::move(v.error()));
      write_json_string(out, *v);
      return {};
    }
    case BackupKind::OptionalReal: {
      auto v = stmt.optional_double(index);
      if (!v) return std::unexpected(std::move(v.error()));
      if (*v && std::isfinite(**v)) write_json_float(out, **v);
      else out.append("null");
      return {};
    }
    case BackupKind::OptionalInt32: {
      auto v = stmt.optional_int32(index);
      if (!v) return std::unexpected(std::move(v.error()));
      if (*v) write_json_int(out, **v);
      else out.append("null");
      return {};
    }
  }
  return {};
}

// The error of a row's first unreadable column in column order, as a row read column by column
// reports it; empty when every column reads.
std::string first_column_error(const Statement& stmt, const std::vector<RowMember>& columns) {
  std::string scratch;
  for (const RowMember& m : columns)
    if (auto written = write_column(scratch, stmt, m.column, m.kind); !written) return std::move(written.error());
  return {};
}

using LinkedIds = std::unordered_map<std::string, std::vector<std::string>>;

// Each asset's linked beneficiaries, by asset id.
std::expected<LinkedIds, std::string> read_links(sqlite3* conn) {
  auto stmt = Statement::prepare(conn, kLinksSql);
  if (!stmt) return std::unexpected(std::move(stmt.error()));
  LinkedIds links;
  auto read = visit_rows(*stmt, RowRule::Fail, [&](const Statement& row) -> std::expected<void, std::string> {
    auto asset = row.text(0);
    if (!asset) return std::unexpected(asset.error());
    auto beneficiary = row.text(1);
    if (!beneficiary) return std::unexpected(beneficiary.error());
    links[std::move(*asset)].push_back(std::move(*beneficiary));
    return {};
  });
  if (!read) return std::unexpected(std::move(read.error()));
  return links;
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
std::expected<std::vector<DocumentFile>, std::string> read_document_files(RowsByTrust& rows, const BackupTable& table,
                                                                          std::size_t trusts) {
  const auto columns = column_members(table);
  int path_column = -1, name_column = -1;
  for (const RowMember& m : columns) {
    if (m.key == "original_file_path") path_column = m.column;
    if (m.key == "name") name_column = m.column;
  }
  std::vector<DocumentFile> files;
  auto check = [&](std::int64_t rowid) -> std::expected<void, std::string> {
    if (auto row = rows.go_to(rowid); !row) return row;
    if (std::string error = first_column_error(rows.row(), columns); !error.empty())
      return std::unexpected(std::move(error));
    return {};
  };
  for (const std::int64_t rowid : rows.of_no_trust())
    if (auto checked = check(rowid); !checked) return std::unexpected(std::move(checked.error()));
  for (std::size_t place = 0; place < trusts; ++place)
    for (const std::int64_t rowid : rows.of_trust(place)) {
      if (auto checked = check(rowid); !checked) return std::unexpected(std::move(checked.error()));
      const Statement& stmt = rows.row();
      if (stmt.is_null(path_column)) continue;
      const std::string_view path = *stmt.text_view(path_column);
      if (!path.empty())
        files.push_back(
            {std::string(*stmt.text_view(0)), std::string(path), std::string(*stmt.text_view(name_column))});
    }
  return files;
}

// Prints the file into a buffer that goes to `fd` as it fills.
class BackupWriter {
 public:
  // `tables` in backup_tables() order.
  BackupWriter(sqlite3* conn, std::vector<RowsByTrust>& tables, const LinkedIds& links,
               const BackupFileNames& file_names)
      : conn_(conn), links_(links), file_names_(file_names), out_(text_) {
    const auto described = backup_tables();
    for (std::size_t i = 0; i < described.size(); ++i)
      cursors_.push_back({tables[i], row_members(described[i]), column_members(described[i])});
    for (std::size_t i = 0; i < described.size(); ++i) by_name_.push_back(i);
    // The entity arrays in key order.
    std::sort(by_name_.begin(), by_name_.end(),
              [&](std::size_t a, std::size_t b) { return described[a].name < described[b].name; });
  }

  std::expected<void, std::string> write(int fd, const std::optional<nlohmann::json>& field_key) {
    FileAppender file(fd);
    file_ = &file;
    return write_file(field_key);
  }

 private:
  std::expected<void, std::string> write_file(const std::optional<nlohmann::json>& field_key) {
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
    for (std::size_t place = 0;; ++place) {
      auto row = trusts_->step();
      if (!row) return std::unexpected(std::move(row.error()));
      if (*row == StepResult::Done) break;
      if (auto written = write_trust(place); !written) return written;
    }
    out_.end();
    out_.end();
    return flush(0);
  }

  struct Cursor {
    RowsByTrust& rows;
    std::vector<RowMember> members;  // in the file's order
    std::vector<RowMember> columns;  // in the SELECT's order, for a row's first unreadable column
    std::size_t depth = 0;           // of the rows the members' lines were printed for
  };

  std::expected<void, std::string> open_cursors() {
    auto trusts = Statement::prepare(conn_, kTrustsSql);
    if (!trusts) return std::unexpected(std::move(trusts.error()));
    trusts_.emplace(std::move(*trusts));
    auto clauses = Statement::prepare(conn_, kReadClauseConfigSql);
    if (!clauses) return std::unexpected(std::move(clauses.error()));
    clauses_.emplace(std::move(*clauses));
    // Rows of no listed trust are checked and left out.
    for (Cursor& cursor : cursors_)
      for (const std::int64_t rowid : cursor.rows.of_no_trust()) {
        if (auto row = cursor.rows.go_to(rowid); !row) return row;
        if (std::string error = first_column_error(cursor.rows.row(), cursor.columns); !error.empty())
          return std::unexpected(std::move(error));
      }
    return {};
  }

  // The trust of the trusts query's current row, the `place`th, with its rows of every table.
  std::expected<void, std::string> write_trust(std::size_t place) {
    auto trust = read_trust_row(*trusts_);
    if (!trust) return std::unexpected(std::move(trust.error()));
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
      for (const std::int64_t rowid : cursor.rows.of_trust(place)) {
        if (auto row = cursor.rows.go_to(rowid); !row) return row;
        if (auto written = write_row(cursor); !written) return written;
      }
      out_.end();
    }
    out_.end();
    out_.key("trust");
    record_fields::write_pretty(out_, *trust);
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

  // A row object, printed straight into the text as the writer would print it member by member:
  // each member's line is printed once per table for the depth of its rows.
  std::expected<void, std::string> write_row(Cursor& cursor) {
    const std::size_t depth = out_.depth();
    if (cursor.depth != depth) {
      cursor.depth = depth;
      for (RowMember& m : cursor.members)
        m.line = ",\n" + std::string(2 * (depth + 1), ' ') + JsonPrettyWriter::printed_key(m.key);
    }
    const Statement& stmt = cursor.rows.row();
    std::string& text = out_.value_text();
    text.push_back('{');
    bool first = true;
    auto begin_member = [&](const RowMember& m) {
      text.append(std::string_view(m.line).substr(first ? 1 : 0));
      first = false;
    };
    for (const RowMember& m : cursor.members) {
      if (m.column == kBackupFileName) {
        if (const std::string* name = backup_file_name(stmt)) {
          begin_member(m);
          write_json_string(text, *name);
        }
        continue;
      }
      begin_member(m);
      if (m.column == kLinkedIds) {
        write_linked_ids(text, stmt, depth + 1);
        continue;
      }
      if (auto written = write_column(text, stmt, m.column, m.kind); !written)
        return std::unexpected(first_column_error(stmt, cursor.columns));
    }
    text.push_back('\n');
    text.append(2 * depth, ' ');
    text.push_back('}');
    return {};
  }

  // The asset's linked beneficiaries, an array in a member at `depth`.
  void write_linked_ids(std::string& text, const Statement& stmt, std::size_t depth) {
    const std::vector<std::string>* linked = nullptr;
    if (auto id = stmt.text_view(0); id) {
      key_.assign(*id);
      if (const auto found = links_.find(key_); found != links_.end()) linked = &found->second;
    }
    text.push_back('[');
    if (linked == nullptr || linked->empty()) {
      text.push_back(']');
      return;
    }
    for (std::size_t i = 0; i < linked->size(); ++i) {
      text.append(i == 0 ? "\n" : ",\n");
      text.append(2 * (depth + 1), ' ');
      write_json_string(text, (*linked)[i]);
    }
    text.push_back('\n');
    text.append(2 * depth, ' ');
    text.push_back(']');
  }

  // The document's file name in the documents folder, when it was given another.
  const std::string* backup_file_name(const Statement& stmt) {
    if (file_names_.empty()) return nullptr;
    auto id = stmt.text_view(0);
    if (!id) return nullptr;
    key_.assign(*id);
    const auto found = file_names_.find(key_);
    return found == file_names_.end() ? nullptr : &found->second;
  }

  // Appends the printed text to the file once there is enough of it.
  std::expected<void, std::string> flush(std::size_t at_least) {
    if (text_.size() < at_least) return {};
    auto written = file_->append(text_);
    text_.clear();
    return written;
  }

  sqlite3* conn_;
  const LinkedIds& links_;
  const BackupFileNames& file_names_;
  std::string text_;
  JsonPrettyWriter out_;
  FileAppender* file_ = nullptr;  // while `write` runs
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
// the first free numbered name, which is answered for that document. A document without a
// regular file (missing, or a folder or pipe in its place) is logged and skipped, as the import
// reports a document without one; a file that is there and cannot be copied fails the backup,
// whose copies are then removed.
std::expected<DocumentCopies, std::string> copy_document_files(const std::vector<DocumentFile>& files,
                                                               const std::filesystem::path& folder,
                                                               const WriteGuards& guards) {
  constexpr int kMostNumberedNames = 10000;
  DocumentCopies copies;
  if (files.empty()) return copies;
  std::error_code absent;
  copies.made_folder = !std::filesystem::exists(folder, absent);
  if (auto made = create_private_folder(folder); !made) return std::unexpected(std::move(made.error()));
  auto refused = [&](const DocumentFile& file, std::string_view cause) {
    copies.remove(folder);
    return std::unexpected(fmt::format("Could not copy the file of document '{}': {}", file.name, cause));
  };
  for (const DocumentFile& file : files) {
    const auto file_name = document_file_name(file.name);
    struct stat source {};
    if (::stat(file.source.c_str(), &source) != 0 && errno != ENOENT && errno != ENOTDIR)
      return refused(file, os_error_text(errno));
    if (!file_name || !S_ISREG(source.st_mode)) {
      log_warn(kTargetLib, "Document file not found, skipping: {}", file.source);
      continue;
    }
    bool placed = false;
    for (int n = 1; n <= kMostNumberedNames && !placed; ++n) {
      const std::string candidate = n == 1 ? *file_name : numbered_file_name(*file_name, n);
      const std::filesystem::path target = folder / candidate;
      struct stat st {};
      if (::lstat(target.c_str(), &st) != 0) {
        if (errno != ENOENT) return refused(file, os_error_text(errno));
        auto copied = copy_regular_file(file.source, target, SourceLinks::Follow, FileMode::Private, guards);
        if (!copied) return refused(file, copied.error());
        copies.made.push_back(target);
        placed = true;
      } else {
        placed = S_ISREG(st.st_mode) && same_content(file.source, target);
      }
      if (placed && n > 1) copies.renamed[file.id] = candidate;
    }
    if (!placed) return refused(file, "every name for it in the documents folder is taken");
  }
  return copies;
}

}  // namespace

std::expected<std::string, std::string> export_full_backup(Database& db, std::string output_path) {
  return db.read([&](sqlite3* conn) -> std::expected<std::string, std::string> {
    // One read transaction: every query sees the same rows.
    auto reading = Transaction::begin(conn);
    if (!reading) return std::unexpected(std::move(reading.error()));
    auto places = TrustPlaces::read(conn);
    if (!places) return std::unexpected(std::move(places.error()));
    const auto tables = backup_tables();
    std::vector<RowsByTrust> rows;
    for (const BackupTable& table : tables) {
      auto table_rows = RowsByTrust::read(conn, table, *places);
      if (!table_rows) return std::unexpected(std::move(table_rows.error()));
      rows.push_back(std::move(*table_rows));
    }
    const auto documents_table =
        std::find_if(tables.begin(), tables.end(), [](const BackupTable& t) { return t.name == "documents"; });
    auto documents = read_document_files(rows[static_cast<std::size_t>(documents_table - tables.begin())],
                                         *documents_table, places->size());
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
    BackupWriter writer(conn, rows, *links, copies->renamed);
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
