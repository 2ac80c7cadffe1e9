/*
 * Turns row members into flags and slots the import can bind, and tells whether a clause
 * configuration is readable. RowSlots lays out a table's keys in sorted order, which slot_of then
 * follows from one member to the next.
 */
#include "services/backup_service/import_row_values.h"

#include <algorithm>
#include <limits>

#include "encryption/pii_fields.h"
#include "models/json_parse.h"
#include "services/terms_service/clause_configs.h"

namespace brindlemar::backup_import {

// With integers allowed, 7 and -3 give 1 and 0 gives 0. An unsigned value above the signed 64-bit
// maximum, such as 2^63, gives the fallback, as do reals and texts.
std::int64_t flag_value(Value value, std::int64_t fallback, bool integers_allowed) {
  if (value.is_boolean()) return value.boolean() ? 1 : 0;
  if (integers_allowed && value.type() == Type::Unsigned)
    return value.unsigned_integer() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
               ? (value.unsigned_integer() != 0 ? 1 : 0)
               : fallback;
  if (integers_allowed && value.type() == Type::Integer) return value.integer() != 0 ? 1 : 0;
  return fallback;
}

// For a table of five columns, slots 0 to 4 are the columns, 5 is the id and 6 the file name.
RowSlots::RowSlots(const BackupTable& table) : id(table.columns.size()), file_name(id + 1) {
  const PiiTable* pii = pii_fields_for_table(table.name);
  if (pii) entity_type = pii->entity_type;
  for (std::size_t i = 0; i < table.columns.size(); ++i) {
    in_file_order.push_back({table.columns[i].member(), i});
    if (table.columns[i].member() == "name") name = i;
    personal.push_back(pii != nullptr && pii->has_column(table.columns[i].column));
  }
  in_file_order.push_back({"id", id});
  if (table.name == "documents") in_file_order.push_back({kBackupFileNameKey, file_name});
  for (const std::string_view key : {"trust_id", "created_at", "updated_at"}) in_file_order.push_back({key, kNoSlot});
  if (table.name == "assets") in_file_order.push_back({"beneficiary_ids", kNoSlot});
  // The sort must come before place_of is filled, as that map stores positions in the sorted list.
  std::sort(in_file_order.begin(), in_file_order.end());
  for (std::size_t i = 0; i < in_file_order.size(); ++i) place_of.emplace(in_file_order[i].first, i);
}

bool readable_clause_configs(Value configs, JsonDocumentReader& reader) {
  if (configs.is_null() || configs.is_array()) return true;
  if (!configs.is_string()) return false;
  return is_clause_list_text(configs.string(), reader);
}

}  // namespace brindlemar::backup_import
