#include "services/backup_service/backup_row_members.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "models/json_text.h"

namespace brindlemar::backup_export {

std::vector<RowMember> column_members(const BackupTable& table) {
  std::vector<RowMember> members = {{"id", 0, BackupKind::RequiredText}, {"trust_id", 1, BackupKind::RequiredText}};
  int index = kBackupLeadingColumns;
  for (const BackupColumn& column : table.columns) members.push_back({column.member(), index++, column.kind});
  members.push_back({"created_at", index++, BackupKind::OptionalText});
  members.push_back({"updated_at", index, BackupKind::OptionalText});
  return members;
}

std::vector<RowMember> row_members(const BackupTable& table) {
  std::vector<RowMember> members = column_members(table);
  if (table.name == "assets") members.push_back({"beneficiary_ids", kLinkedIds, BackupKind::OptionalText});
  if (table.name == "documents") members.push_back({kBackupFileNameKey, kBackupFileName, BackupKind::OptionalText});
  std::sort(members.begin(), members.end(), [](const RowMember& a, const RowMember& b) { return a.key < b.key; });
  return members;
}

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

std::string first_column_error(const Statement& stmt, const std::vector<RowMember>& columns) {
  std::string scratch;
  for (const RowMember& m : columns)
    if (auto written = write_column(scratch, stmt, m.column, m.kind); !written) return std::move(written.error());
  return {};
}

}  // namespace brindlemar::backup_export
