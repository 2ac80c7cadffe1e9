// How the import reads one row object of a backup file: the values it binds for a row's columns,
// taken as the file holds them, and where each member of a table's rows goes. A member of the
// wrong type is bound as NULL or the column's default, never refused, so one odd value cannot
// stop an import or make its trust unreadable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "db/statement.h"
#include "models/json_document.h"
#include "services/backup_service/backup_tables.h"

namespace brindlemar::backup_import {

// A value to bind. Texts are views into the parsed file or into the import's own strings,
// which outlive the statement's run, so nothing is copied before SQLite copies it in.
using BoundValue = SqlArg;

using Value = JsonDocument::Value;
using Type = JsonDocument::Type;

// A text member, else `fallback` when one is given, else NULL.
inline BoundValue text_value(Value value, std::string_view fallback = {}) {
  if (value.is_string()) return value.string();
  if (!fallback.empty()) return fallback;
  return BoundValue();
}

// Counts and flags of the entity tables are read back as 32-bit integers: a wider value is
// stored as NULL so it cannot make its trust unreadable.
inline BoundValue int32_value(Value value) {
  if (value.type() == Type::Unsigned) {
    const auto v = value.unsigned_integer();
    if (v <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) return static_cast<std::int64_t>(v);
  } else if (value.type() == Type::Integer) {
    const auto v = value.integer();
    if (std::in_range<std::int32_t>(v)) return v;
  }
  return BoundValue();
}

// A number as a real, else NULL.
inline BoundValue real_value(Value value) {
  if (value.is_number()) return value.real();
  return BoundValue();
}

// A trust flag as 1 or 0: a boolean, or (when allowed) any 64-bit integer; otherwise the default.
std::int64_t flag_value(Value value, std::int64_t fallback, bool integers_allowed);

// Where each member of a table's row objects goes: its column's position among the table's
// columns, or the id's slot after them. Built once, so a row's members are read in one pass.
struct RowSlots {
  static constexpr std::size_t kNoSlot = static_cast<std::size_t>(-1);

  std::size_t id = 0;
  std::size_t file_name = 0;  // a document's file name in the documents folder
  std::optional<std::size_t> name;
  std::vector<bool> personal;    // by column: a personal field of the table
  std::string_view entity_type;  // of the table's personal fields
  // Every key the export writes for the table with its slot (kNoSlot for the members the import
  // does not read), in the order it writes them, and each key's place in that order.
  std::vector<std::pair<std::string_view, std::size_t>> in_file_order;
  std::unordered_map<std::string_view, std::size_t> place_of;

  explicit RowSlots(const BackupTable& table);

  // A row as our export writes it names its members in order, so each key is first compared with
  // the one expected next; any other is looked up, and the one after it is expected next.
  std::size_t slot_of(std::string_view key, std::size_t& expected) const {
    if (expected < in_file_order.size() && in_file_order[expected].first == key)
      return in_file_order[expected++].second;
    const auto found = place_of.find(key);
    if (found == place_of.end()) return kNoSlot;
    expected = found->second + 1;
    return in_file_order[found->second].second;
  }
};

// Whether the terms commands can read the configuration: a JSON array, or a text holding one.
// Absent and null mean the trust has none. A text is read with `reader`, whose last document it
// replaces.
bool readable_clause_configs(Value configs, JsonDocumentReader& reader);

}  // namespace brindlemar::backup_import
