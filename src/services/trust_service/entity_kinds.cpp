/*
 * Turns each table description in kEntityTables into its INSERT, UPDATE and SELECT texts with
 * their column lists, and pairs it with the DELETE statements written out here. All of this
 * happens once, at the first lookup: the texts are built first, then the EntityKind records are
 * filled with views into them. Lookups by key walk that list, and personal fields are found by
 * going from the key to the table name and from there to the PII list. Position ties the parts
 * together: placeholder numbers follow the column lists, and kDeletes follows kEntityTables.
 */
#include "services/trust_service/entity_kinds.h"

#include <array>
#include <string>
#include <vector>

#include "encryption/pii_fields.h"
#include "services/trust_service/asset_beneficiaries.h"

namespace brindlemar {

namespace {

// DELETE statements, each with the entity id as ?1; links and versions go before their row.
constexpr std::string_view kBeneficiaryDelete[] = {"DELETE FROM beneficiaries WHERE id = ?1"};
constexpr std::string_view kTrusteeDelete[] = {"DELETE FROM trustees WHERE id = ?1"};
constexpr std::string_view kGrantorDelete[] = {
    "DELETE FROM grantor_versions WHERE grantor_id = ?1",
    "DELETE FROM grantors WHERE id = ?1",
};
constexpr std::string_view kRepresentativeDelete[] = {"DELETE FROM representatives WHERE id = ?1"};
constexpr std::string_view kProtectorDelete[] = {"DELETE FROM trust_protectors WHERE id = ?1"};
constexpr std::string_view kAssetDelete[] = {
    kDeleteAssetLinksSql,
    "DELETE FROM assets WHERE id = ?1",
};
constexpr std::string_view kDocumentDelete[] = {"DELETE FROM documents WHERE id = ?1"};
constexpr std::string_view kMeetingDelete[] = {"DELETE FROM meeting_minutes WHERE id = ?1"};

// In the order of kEntityTables.
constexpr std::span<const std::string_view> kDeletes[] = {
    kBeneficiaryDelete, kTrusteeDelete, kGrantorDelete,  kRepresentativeDelete,
    kProtectorDelete,   kAssetDelete,   kDocumentDelete, kMeetingDelete,
};
// Compares the counts only: a table added without its delete list stops the build, while two lists
// in swapped places would still compile and delete from each other's tables.
static_assert(std::size(kDeletes) == std::size(kEntityTables));

// The meeting's name is kept when an edit sends none (entity commands).
constexpr std::string_view kMeetingStoredNameSql = "SELECT name FROM meeting_minutes WHERE id = ?1";

// One kind's statements and column lists, derived from its description. Table and column names
// come from the constant descriptions only; every value is bound by position.
struct BuiltKind {
  std::string insert_sql, update_sql, select_sql;
  std::vector<DataColumn> insert_columns, update_columns;

  explicit BuiltKind(const EntityTable& table) {
    std::string insert_names = "id, trust_id, name";
    std::string select_names = "id, trust_id, name";
    std::string update_sets = "name=?1";
    // The highest placeholder number used so far in the UPDATE; the name, common to all kinds, has
    // taken ?1.
    int update_index = 1;
    update_columns.push_back(DataColumn{"name"});
    for (const EntityColumn& column : table.columns) {
      select_names += ", ";
      select_names += column.column;
      // A column without a create member is still selected but gets no place in the INSERT; the
      // edit member works the same way for the UPDATE.
      if (!column.create_member.empty()) {
        insert_names += ", ";
        insert_names += column.column;
        insert_columns.push_back(DataColumn{column.create_member, column.read, false, column.defaults_to_now});
      }
      if (!column.edit_member.empty()) {
        update_sets += ',';
        update_sets += column.column;
        if (column.kept_when_absent) {
          // "col=CASE WHEN ?n THEN ?n+1 ELSE col END": the presence flag, then the value.
          update_sets += "=CASE WHEN ?" + std::to_string(update_index + 1) + " THEN ?" +
                         std::to_string(update_index + 2) + " ELSE " + std::string(column.column) + " END";
          // Two numbers are used up here. A kept column right after the name takes ?2 as its flag
          // and ?3 as its value, so a plain column after it gets ?4.
          update_index += 2;
        } else {
          update_sets += "=?" + std::to_string(++update_index);
        }
        update_columns.push_back(DataColumn{column.edit_member, column.read, column.kept_when_absent, false});
      }
    }
    insert_names += ", created_at, updated_at";
    // The five extra values are id, trust_id, name, created_at and updated_at; four insert columns
    // therefore give ?1 to ?9.
    const std::size_t insert_count = insert_columns.size() + 5;
    std::string placeholders;
    for (std::size_t i = 1; i <= insert_count; ++i) {
      if (i > 1) placeholders += ", ";
      placeholders += "?" + std::to_string(i);
    }
    insert_sql = "INSERT INTO " + std::string(table.table) + " (" + insert_names + ") VALUES (" + placeholders + ")";
    // The timestamp and the id take the next two numbers: with update_index at 4, updated_at is ?5
    // and the id ?6.
    update_sql = "UPDATE " + std::string(table.table) + " SET " + update_sets + ",updated_at=?" +
                 std::to_string(update_index + 1) + " WHERE id=?" + std::to_string(update_index + 2);
    select_sql =
        "SELECT " + select_names + ", created_at, updated_at FROM " + std::string(table.table) + " WHERE trust_id = ?1";
  }
};

// The views and spans in `kinds` refer to strings and vectors owned by `built`, so `built` must be
// complete before `kinds` is filled and must not change afterwards.
struct Kinds {
  std::vector<BuiltKind> built;
  std::vector<EntityKind> kinds;

  Kinds() {
    built.reserve(std::size(kEntityTables));  // the kinds point into these; never reallocated
    for (const EntityTable& table : kEntityTables) built.emplace_back(table);
    for (std::size_t i = 0; i < built.size(); ++i) {
      const EntityTable& table = kEntityTables[i];
      const BuiltKind& b = built[i];
      kinds.push_back(EntityKind{
          .key = table.key,
          .table = table.table,
          .insert_sql = b.insert_sql,
          .insert_columns = b.insert_columns,
          .update_sql = b.update_sql,
          .update_columns = b.update_columns,
          .stored_name_sql = table.key == "meeting_minute" ? kMeetingStoredNameSql : std::string_view{},
          .delete_sql = kDeletes[i],
          .select_sql = b.select_sql,
      });
    }
  }
};

// Concurrent first calls still build one instance, since the language makes the others wait for a
// static local's initialisation. Pointers and views handed out stay valid until the process ends.
const Kinds& all_kinds() {
  // Built once, on first use; never destroyed (later static destructors may still list).
  static const Kinds* kinds = new Kinds();
  return *kinds;
}

}  // namespace

std::span<const EntityKind> entity_kinds() { return all_kinds().kinds; }

const EntityKind* find_entity_kind(std::string_view key) {
  for (const EntityKind& kind : all_kinds().kinds)
    if (kind.key == key) return &kind;
  return nullptr;
}

std::span<const std::string_view> personal_fields(std::string_view key) {
  const EntityKind* kind = find_entity_kind(key);
  if (kind == nullptr) return {};
  const PiiTable* entry = pii_fields_for_table(kind->table);
  return entry ? entry->columns : std::span<const std::string_view>{};
}

}  // namespace brindlemar
