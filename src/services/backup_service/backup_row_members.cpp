/*
 * Lists a table's members in SELECT order for reading and in key order for printing, and finds the
 * error that an unreadable row reports.
 */
#include "services/backup_service/backup_row_members.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "models/json_text.h"

namespace brindlemar::backup_export {

std::vector<RowMember> column_members(const BackupTable& table) {
  std::vector<RowMember> members = {{"id", 0, BackupKind::RequiredText}, {"trust_id", 1, BackupKind::RequiredText}};
  // Three listed columns take 2, 3 and 4, leaving 5 for created_at and 6 for updated_at.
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
  // Each member carries its own column index, so sorting by key leaves its value unchanged.
  std::sort(members.begin(), members.end(), [](const RowMember& a, const RowMember& b) { return a.key < b.key; });
  return members;
}

std::string first_column_error(const Statement& stmt, const std::vector<RowMember>& columns) {
  // The printed text is dropped, as only errors count; the list must come from column_members,
  // since row_members can hold negative markers that index no column.
  std::string scratch;
  for (const RowMember& m : columns)
    if (auto written = write_column(scratch, stmt, m.column, m.kind); !written) return std::move(written.error());
  return {};
}

}  // namespace brindlemar::backup_export
