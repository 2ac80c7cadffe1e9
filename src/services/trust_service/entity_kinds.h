// The eight kinds of entity a trust holds: the entity type key the page sends, the table, the
// column lists and the SQL texts of every statement the entity commands run on that table, built
// once from the table's one description (models/entity_tables.h), and (looked up in PII_FIELDS by
// table) the personal fields that are stored encrypted.
//
// A kind is chosen only by exact, case-sensitive equality of the page's key with one of the
// eight keys. Column and member names here are constants: nothing the page sends ever becomes
// part of an SQL text; every value is bound by position.
#pragma once

#include <span>
#include <string_view>

#include "models/entity_tables.h"

namespace brindlemar {

struct DataColumn {
  std::string_view member;  // the member of `data` read
  DataRead read = DataRead::Text;
  // Update only: the column is written only when `data` has the member; the statement binds a
  // presence flag before the value ("col=CASE WHEN ?n THEN ?n+1 ELSE col END").
  bool kept_when_absent = false;
  // Create only: a missing or non-string member takes the creation timestamp.
  bool defaults_to_now = false;
};

struct EntityKind {
  std::string_view key;    // "meeting_minute"
  std::string_view table;  // "meeting_minutes"

  // INSERT: id, trust_id, name, then `insert_columns` in order, then created_at, updated_at.
  std::string_view insert_sql;
  std::span<const DataColumn> insert_columns;

  // UPDATE: `update_columns` in parameter order (name first), then updated_at, then the id.
  std::string_view update_sql;
  std::span<const DataColumn> update_columns;
  // When set, `data`'s name is used only when it is a non-empty string; otherwise the stored
  // name is read with this statement and written back.
  std::string_view stored_name_sql;

  // DELETE statements in order, each with the entity id as ?1.
  std::span<const std::string_view> delete_sql;

  // The listing of one trust's rows (?1 = trust id), columns in the record's field order.
  std::string_view select_sql;
};

// Every kind, in the order get_entities lists them.
std::span<const EntityKind> entity_kinds();

// The kind whose key equals `key` exactly, or nullptr.
const EntityKind* find_entity_kind(std::string_view key);

// The personal fields of a kind, in PII_FIELDS order; empty for documents, meeting minutes and
// for a key that names no kind.
std::span<const std::string_view> personal_fields(std::string_view key);

}  // namespace brindlemar
