// The one description of each entity table: its columns in table order with, for each, the member
// of the page's `data` object it is read from on create and on edit, the kind of value, and
// whether it is personal (stored encrypted). The statements of the entity commands, the personal
// field lists and the column order of the listings are derived from these descriptions; the
// schema text and its migrations stay as written, being the file's history. A test holds every
// description against the live schema and the records' field order.
//
// Every table also has `id`, `trust_id` and `name` first and `created_at`, `updated_at` last;
// those are written by the commands themselves and are not listed here.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

namespace brindlemar {

// How one column's value is read from a member of the page's `data` object.
enum class DataRead {
  Text,     // a JSON string; anything else binds NULL
  Real,     // a JSON number as a 64-bit float
  Boolean,  // true/false as 1/0
  Integer,  // a whole JSON number in the signed 32-bit range (the records hold 32-bit counts)
};

struct EntityColumn {
  std::string_view column;
  std::string_view create_member;  // empty: the creation does not write it
  std::string_view edit_member;    // empty: an edit keeps it
  DataRead read = DataRead::Text;
  bool personal = false;
  // Edit: written only when `data` has the member (the page's edit form may not send it).
  bool kept_when_absent = false;
  // Create: a missing or non-string member takes the creation timestamp.
  bool defaults_to_now = false;
};

struct EntityTable {
  std::string_view key;    // the entity type key the page sends: "meeting_minute"
  std::string_view table;  // "meeting_minutes"
  std::span<const EntityColumn> columns;
};

namespace entity_tables {

using R = DataRead;
// Same member on create and edit; `P` marks a personal column.
constexpr EntityColumn both(std::string_view column, R read = R::Text) { return {column, column, column, read}; }
constexpr EntityColumn P(std::string_view column) { return {column, column, column, R::Text, true}; }
constexpr EntityColumn create_only(std::string_view column, bool personal = false) {
  return {column, column, {}, R::Text, personal};
}
constexpr EntityColumn read_only(std::string_view column) { return {column, {}, {}}; }

inline constexpr EntityColumn kBeneficiaries[] = {
    both("relationship"),
    create_only("date_of_birth", true),
    P("address"),
    P("city"),
    P("state"),
    P("zip"),
    P("email"),
    P("phone"),
    both("percentage", R::Real),
    both("is_primary", R::Boolean),
    both("conditions"),
};
inline constexpr EntityColumn kTrustees[] = {
    both("role"),
    create_only("date_of_birth", true),
    P("address"),
    P("city"),
    P("state"),
    P("zip"),
    P("email"),
    P("phone"),
    create_only("powers"),
    P("compensation"),
    both("successor_for"),
};
inline constexpr EntityColumn kGrantors[] = {
    P("address"), P("city"), P("state"), P("zip"), P("email"), P("phone"), create_only("conditions"),
};
inline constexpr EntityColumn kRepresentatives[] = {
    create_only("role"), P("phone"), P("email"), P("address"), P("city"), P("state"), P("zip"), P("authority"),
};
inline constexpr EntityColumn kTrustProtectors[] = {
    both("role"), P("phone"), P("email"),      P("address"),   P("city"),
    P("state"),   P("zip"),   both("contact"), both("powers"), both("conditions"),
};
// The asset's type comes from the member "type" on create and "asset_type" (the record's key) on edit.
inline constexpr EntityColumn kAssets[] = {
    {"type", "type", "asset_type"},
    both("description"),
    both("value", R::Real),
    P("account_number"),
    both("institution"),
    create_only("location"),
    both("allocated_to"),
    create_only("notes"),
    P("address"),
    P("city"),
    P("state"),
    P("zip"),
};
// The page's document edit sends only the name and the notarized flag: the type (NOT NULL) and the
// path are written only when `data` has them, so such an edit keeps them.
inline constexpr EntityColumn kDocuments[] = {
    {"type", "type", "doc_type", R::Text, false, /*kept_when_absent=*/true},
    {"file_path", "file_path", "file_path", R::Text, false, /*kept_when_absent=*/true},
    read_only("file_hash"),
    both("is_notarized", R::Boolean),
    read_only("notarization_date"),
    read_only("notarization_doc"),
};
inline constexpr EntityColumn kMeetingMinutes[] = {
    {"meeting_date", "meeting_date", "meeting_date", R::Text, false, false, /*defaults_to_now=*/true},
    both("meeting_time"),
    both("meeting_type"),
    both("location"),
    both("attendees"),
    both("agenda"),
    both("discussion"),
    both("decisions"),
    both("votes_for", R::Integer),
    both("votes_against", R::Integer),
    both("votes_abstain", R::Integer),
    both("action_items"),
    both("next_meeting_date"),
    both("conducted_by"),
    both("notes"),
};

// The personal columns of a description, in table order.
template <const auto& Columns>
constexpr auto personal_columns() {
  constexpr std::size_t count = [] {
    std::size_t n = 0;
    for (const EntityColumn& c : Columns) n += c.personal ? 1 : 0;
    return n;
  }();
  std::array<std::string_view, count> names{};
  std::size_t i = 0;
  for (const EntityColumn& c : Columns)
    if (c.personal) names[i++] = c.column;
  return names;
}

}  // namespace entity_tables

// In the order the trust's listing gives them.
inline constexpr EntityTable kEntityTables[] = {
    {"beneficiary", "beneficiaries", entity_tables::kBeneficiaries},
    {"trustee", "trustees", entity_tables::kTrustees},
    {"grantor", "grantors", entity_tables::kGrantors},
    {"representative", "representatives", entity_tables::kRepresentatives},
    {"trust_protector", "trust_protectors", entity_tables::kTrustProtectors},
    {"asset", "assets", entity_tables::kAssets},
    {"document", "documents", entity_tables::kDocuments},
    {"meeting_minute", "meeting_minutes", entity_tables::kMeetingMinutes},
};

}  // namespace brindlemar
