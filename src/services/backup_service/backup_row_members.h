// A row of an entity table as the full backup prints it: its members in the order the file holds
// them, each a column of the table's SELECT (backup_tables.h) or one of the two members only the
// backup adds, and a column's value printed as the file holds it. A row that does not read is
// refused with the error of its first unreadable column, whichever member the printing stopped at.
#pragma once

#include <cmath>
#include <cstring>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include <sqlite3.h>

#include "db/statement.h"
#include "models/json_text.h"
#include "services/backup_service/backup_tables.h"

namespace brindlemar::backup_export {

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
std::vector<RowMember> column_members(const BackupTable& table);

// A table's members in ascending key order, the order the file holds them in.
std::vector<RowMember> row_members(const BackupTable& table);

// A column's value printed as the writer prints it after a key.
inline std::expected<void, std::string> write_column(std::string& out, const Statement& stmt, int index,
                                                     BackupKind kind) {
  switch (kind) {
    case BackupKind::RequiredText:
    case BackupKind::OptionalText: {
      // Most values are plain ASCII, printed as they are from one look at the column; any other
      // is read with the statement's checks, which give an unreadable one its error.
      sqlite3_value* column = sqlite3_column_value(stmt.raw(), index);
      const int type = sqlite3_value_type(column);
      if (kind == BackupKind::OptionalText && type == SQLITE_NULL) {
        out.append("null");
        return {};
      }
      if (type == SQLITE_TEXT) {
        const auto* data = reinterpret_cast<const char*>(sqlite3_value_text(column));
        const std::string_view text(data ? data : "", static_cast<std::size_t>(sqlite3_value_bytes(column)));
        if (json_string_as_is(text)) {
          const std::size_t at = out.size(), end = at + text.size() + 2;
          // The size is this one, never the callback's: when the string grows, g++ 12's library
          // hands the callback the capacity it grew to (up to twice the old one), not the size
          // asked for, and a text written to that end would leave a run of unset bytes before it.
          out.resize_and_overwrite(end, [&](char* data, std::size_t) {
            data[at] = '"';
            std::memcpy(data + at + 1, text.data(), text.size());
            data[end - 1] = '"';
            return end;
          });
          return {};
        }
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
std::string first_column_error(const Statement& stmt, const std::vector<RowMember>& columns);

}  // namespace brindlemar::backup_export
