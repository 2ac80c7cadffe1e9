/*
 * Streams a full backup as pretty-printed JSON. One statement steps through the trusts; each
 * trust's position in that order picks its rowids out of every entity table, and a cursor per
 * table moves to those rows and prints them. The JSON writer and the row code append to one shared
 * buffer, so text added directly has to match the writer's own indentation and commas. The buffer
 * is handed to the file only between trusts and at the end. An error stops the export with
 * whatever was already appended left in the file.
 */
#include "services/backup_service/backup_file_writer.h"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "db/rows.h"
#include "models/record_fields.h"
#include "models/timestamp.h"
#include "models/trust.h"
#include "services/backup_service/backup_field_key.h"
#include "services/backup_service/backup_tables.h"
#include "services/terms_service/clause_configs.h"
#include "services/trust_service/trust_records.h"

namespace brindlemar::backup_export {

namespace {

// The trust's columns, then the digest that tells its assembled terms from hand-made ones.
const std::string kTrustsSql =
    fmt::format("SELECT {}, terms_assembled_digest FROM trusts ORDER BY rowid", kTrustColumns);
// The digest follows the columns of `kTrustColumns`, so this must equal their number: 13 columns
// take indexes 0 to 12. Adding a trust column moves it.
constexpr int kDigestColumn = 13;
constexpr std::string_view kLinksSql = "SELECT asset_id, beneficiary_id FROM asset_beneficiaries";

// The printed text goes to the file whenever this much of it has gathered, and is started on its
// way to disk at once.
constexpr std::size_t kFlushBytes = 1 << 18;

}  // namespace

// An asset without links gets no entry, and one unreadable id fails the whole read. The query sets
// no order, so neither do the lists.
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

// One index `i` means the same table in `tables`, `cursors_` and backup_tables(); only `by_name_`
// is sorted, so that pairing holds. The cursors refer to the elements of `tables`, which must
// therefore outlive the writer and not be resized.
BackupWriter::BackupWriter(sqlite3* conn, std::vector<RowsByTrust>& tables, const LinkedIds& links,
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

std::expected<void, std::string> BackupWriter::write(int fd, const std::optional<nlohmann::json>& field_key) {
  FileAppender file(fd);
  file_ = &file;
  return write_file(field_key);
}

std::expected<void, std::string> BackupWriter::write_file(const std::optional<nlohmann::json>& field_key) {
  if (auto opened = open_cursors(); !opened) return opened;
  // The size is checked only after a whole trust, so the text can run past 262,144 bytes. The
  // spare quarter, 65,536 bytes, takes a usual overrun without growing the buffer.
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
  // `place` is all that ties a trust to its entity rows: passing over a trust without counting it
  // would give later trusts the rows of others.
  for (std::size_t place = 0;; ++place) {
    auto row = trusts_->step();
    if (!row) return std::unexpected(std::move(row.error()));
    if (*row == StepResult::Done) break;
    if (auto written = write_trust(place); !written) return written;
  }
  out_.end();
  out_.end();
  // With a minimum of 0 the remainder goes out whatever its size.
  return flush(0);
}

std::expected<void, std::string> BackupWriter::open_cursors() {
  auto trusts = Statement::prepare(conn_, kTrustsSql);
  if (!trusts) return std::unexpected(std::move(trusts.error()));
  trusts_.emplace(std::move(*trusts));
  auto clauses = Statement::prepare(conn_, kReadClauseConfigSql);
  if (!clauses) return std::unexpected(std::move(clauses.error()));
  clauses_.emplace(std::move(*clauses));
  // Rows of no listed trust are checked and left out.
  for (Cursor& cursor : cursors_)
    for (const std::int64_t rowid : cursor.rows.of_no_trust()) {
      // A bad value fails the export even in a row that is not written, and does so before any
      // text is printed.
      if (auto row = cursor.rows.go_to(rowid); !row) return row;
      if (std::string error = first_column_error(cursor.rows.row(), cursor.columns); !error.empty())
        return std::unexpected(std::move(error));
    }
  return {};
}

std::expected<void, std::string> BackupWriter::write_trust(std::size_t place) {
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
  // Still the row read at the top: `trusts_` is not stepped until this trust is done. A NULL
  // digest is printed as null, an unreadable one is an error.
  auto digest = trusts_->optional_text(kDigestColumn);
  if (!digest) return std::unexpected(std::move(digest.error()));
  out_.key(kTermsDigestMember);
  if (*digest) out_.string(**digest);
  else out_.null();
  out_.key("trust");
  record_fields::write_pretty(out_, *trust);
  out_.end();
  return flush(kFlushBytes);
}

// Unlike the other reads, a failure here does not stop the export: a failed reset, bind or step, a
// missing row and unreadable text all end in null. The configuration is printed as a JSON string,
// not as nested JSON.
void BackupWriter::write_clause_configs(const std::string& trust_id) {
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

std::expected<void, std::string> BackupWriter::write_row(Cursor& cursor) {
  const std::size_t depth = out_.depth();
  // A cursor starts at depth 0 and rows lie inside open containers, so the first row always prints
  // the lines. At depth 5 a member is indented 12 spaces and the row's closing brace 10.
  if (cursor.depth != depth) {
    cursor.depth = depth;
    for (RowMember& m : cursor.members)
      m.line = ",\n" + std::string(2 * (depth + 1), ' ') + JsonPrettyWriter::printed_key(m.key);
  }
  const Statement& stmt = cursor.rows.row();
  std::string& text = out_.value_text();
  text.push_back('{');
  bool first = true;
  // Each line starts with a comma, which the first member drops. The flag is needed because a file
  // name member may be left out, so position in the list does not tell which is first.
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
    // Members come in file order, but the error reported is that of the first bad column in SELECT
    // order: with columns 2 and 5 both unreadable, column 2 is named even if 5 is printed first.
    if (auto written = write_column(text, stmt, m.column, m.kind); !written)
      return std::unexpected(first_column_error(stmt, cursor.columns));
  }
  text.push_back('\n');
  text.append(2 * depth, ' ');
  text.push_back('}');
  return {};
}

// Column 0 must be the asset's id. An unreadable id prints an empty array, as an asset without
// links does. With `depth` 6 the ids are indented 14 spaces and the closing bracket 12.
void BackupWriter::write_linked_ids(std::string& text, const Statement& stmt, std::size_t depth) {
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

// The pointer leads into `file_names_`, not `key_`, so reusing `key_` for the next lookup does not
// disturb it.
const std::string* BackupWriter::backup_file_name(const Statement& stmt) {
  if (file_names_.empty()) return nullptr;
  auto id = stmt.text_view(0);
  if (!id) return nullptr;
  key_.assign(*id);
  const auto found = file_names_.find(key_);
  return found == file_names_.end() ? nullptr : &found->second;
}

// The text is cleared even when the append fails, since the caller then gives up the export.
std::expected<void, std::string> BackupWriter::flush(std::size_t at_least) {
  if (text_.size() < at_least) return {};
  auto written = file_->append(text_);
  text_.clear();
  return written;
}

}  // namespace brindlemar::backup_export
