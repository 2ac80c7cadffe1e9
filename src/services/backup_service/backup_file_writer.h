// The full backup's file, printed as its rows are read: the root members, then each trust with
// its entity tables' rows and its clause configuration, into a buffer that goes to the file
// whenever enough of it has gathered. The file is never held whole: the trusts are read in the
// engine's order and each entity table's rows grouped by trust in that same order
// (rows_by_trust.h), so the export holds one row of each table, the tables' rowids and a buffer
// of printed text. Everything is read in one read transaction, the caller's.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "db/statement.h"
#include "models/json_text.h"
#include "platform/file_appender.h"
#include "services/backup_service/backup_row_members.h"
#include "services/backup_service/export_document_copies.h"
#include "services/backup_service/rows_by_trust.h"

struct sqlite3;

namespace brindlemar::backup_export {

using LinkedIds = std::unordered_map<std::string, std::vector<std::string>>;

// Each asset's linked beneficiaries, by asset id.
std::expected<LinkedIds, std::string> read_links(sqlite3* conn);

// Prints the file into a buffer that goes to `fd` as it fills.
class BackupWriter {
 public:
  // `tables` in backup_tables() order.
  BackupWriter(sqlite3* conn, std::vector<RowsByTrust>& tables, const LinkedIds& links,
               const BackupFileNames& file_names);

  std::expected<void, std::string> write(int fd, const std::optional<nlohmann::json>& field_key);

 private:
  std::expected<void, std::string> write_file(const std::optional<nlohmann::json>& field_key);

  struct Cursor {
    RowsByTrust& rows;
    std::vector<RowMember> members;  // in the file's order
    std::vector<RowMember> columns;  // in the SELECT's order, for a row's first unreadable column
    std::size_t depth = 0;           // of the rows the members' lines were printed for
  };

  std::expected<void, std::string> open_cursors();

  // The trust of the trusts query's current row, the `place`th, with its rows of every table.
  std::expected<void, std::string> write_trust(std::size_t place);

  // The trust's stored clause configuration, or null when it has no readable one.
  void write_clause_configs(const std::string& trust_id);

  // A row object, printed straight into the text as the writer would print it member by member:
  // each member's line is printed once per table for the depth of its rows.
  std::expected<void, std::string> write_row(Cursor& cursor);

  // The asset's linked beneficiaries, an array in a member at `depth`.
  void write_linked_ids(std::string& text, const Statement& stmt, std::size_t depth);

  // The document's file name in the documents folder, when it was given another.
  const std::string* backup_file_name(const Statement& stmt);

  // Appends the printed text to the file once there is enough of it.
  std::expected<void, std::string> flush(std::size_t at_least);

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

}  // namespace brindlemar::backup_export
