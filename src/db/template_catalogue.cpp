/*
 * Fills the `templates` table from the built-in catalogue. Seeding counts the rows first, stops
 * when there are any, and otherwise gathers every built-in id in catalogue order and hands the
 * list to the shared insert. That insert turns ids back into catalogue rows, builds one multi-row
 * statement with a placeholder group per row, then binds the values in column order and runs it.
 * Callers with their own statement head and id list can use the insert directly; its errors come
 * back as text, while seeding discards them.
 */
#include "db/template_catalogue.h"

#include <cstdint>
#include <optional>
#include <vector>

#include "db/statement.h"
#include "db/template_texts.h"

namespace brindlemar {

namespace {

constexpr std::string_view kCountTemplatesSql = "SELECT COUNT(*) FROM templates";

// The column order here must match the order in which insert_builtin_templates binds its values,
// since parameters are matched by position alone. It names nine columns, so it has to be paired
// with StateVariationsColumn::Named; with Omitted each row would supply only eight values and
// SQLite would refuse the statement. It ends without a space because the insert adds one before
// the first row.
constexpr std::string_view kSeedInsertHead =
    "INSERT INTO templates (id, name, description, type, default_terms, required_fields, trust_type, category, "
    "state_variations) VALUES";

// The row count of the catalogue, or nothing when it cannot be read as a 32-bit integer.
std::optional<std::int32_t> count_templates(sqlite3* conn) {
  auto stmt = Statement::prepare(conn, kCountTemplatesSql);
  if (!stmt) return std::nullopt;
  auto stepped = stmt->step();
  // COUNT(*) yields one row even for an empty table, so an empty catalogue arrives as the value 0.
  // A step that fails or gives no row is reported as unreadable, not as zero.
  if (!stepped || *stepped != StepResult::Row) return std::nullopt;
  auto count = stmt->int32(0);
  if (!count) return std::nullopt;
  return *count;
}

}  // namespace

// Resolves the ids, builds the SQL text, then binds and executes, returning early with the error
// text at the first failure. `insert_head` is copied into the SQL verbatim, so it must be program
// text, never user input. A repeated id is not filtered out: it produces two rows in the same
// statement.
std::expected<int, std::string> insert_builtin_templates(sqlite3* conn, std::string_view insert_head,
                                                         std::span<const std::string_view> ids,
                                                         StateVariationsColumn state_variations) {
  // Every id is looked up before any SQL is built, so one unknown id fails the call with nothing
  // written. The pointers refer to the static catalogue and stay valid throughout.
  std::vector<const BuiltinTemplate*> rows;
  rows.reserve(ids.size());
  for (std::string_view id : ids) {
    const BuiltinTemplate* row = find_builtin_template(id);
    if (row == nullptr) return std::unexpected("no built-in template " + std::string(id));
    rows.push_back(row);
  }
  // With no ids the text would end at VALUES with no row after it, which is a syntax error, so an
  // empty list succeeds with 0 without touching the connection.
  if (rows.empty()) return 0;

  // The statement's shape depends only on the row count and the column list, never on values:
  // every value is bound.
  const bool named = state_variations == StateVariationsColumn::Named;
  // Nine placeholders when state_variations is named, eight otherwise. Two ids with Named give
  // "... VALUES (nine marks), (nine marks)", 18 parameters in all; the full seed of 25 rows has
  // 225.
  const std::string_view row_placeholders = named ? "(?, ?, ?, ?, ?, ?, ?, ?, ?)" : "(?, ?, ?, ?, ?, ?, ?, ?)";
  std::string sql(insert_head);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    sql += i == 0 ? " " : ", ";
    sql += row_placeholders;
  }

  auto stmt = Statement::prepare(conn, sql);
  if (!stmt) return std::unexpected(stmt.error());
  // SQLite numbers parameters from 1, and the index runs on across rows instead of restarting.
  // With nine columns the first row takes 1 to 9 and the second row's id is bound at 10; with
  // eight columns that id is bound at 9.
  int index = 1;
  for (const BuiltinTemplate* row : rows) {
    // This list fixes the binding order for every caller: it must follow the column order of the
    // statement head, because swapping two text columns would raise no error and simply store the
    // values in the wrong places.
    for (std::string_view value : {row->id, row->name, row->description, row->type, row->default_terms,
                                   row->required_fields, row->trust_type, row->category}) {
      if (auto bound = stmt->bind_text(index++, value); !bound) return std::unexpected(bound.error());
    }
    if (named) {
      // A row without variations stores SQL NULL, which stays distinct from an empty string. The
      // parameter is bound explicitly in both cases, and the index moves on either way so that the
      // next row starts at its own first placeholder.
      auto bound = row->state_variations ? stmt->bind_text(index, *row->state_variations) : stmt->bind_null(index);
      if (!bound) return std::unexpected(bound.error());
      ++index;
    }
  }
  // The result is kept while the statement is reset, and is returned only if the reset succeeds
  // too. A failed execute returns its own error without attempting the reset.
  auto changed = stmt->execute();
  if (!changed) return changed;
  if (auto reset = stmt->reset(); !reset) return std::unexpected(reset.error());
  return changed;
}

void seed_templates(sqlite3* conn) {
  // Only a count that was read and is not zero stops the seed. An unreadable count goes on to the
  // insert, whose failure is then ignored. A table holding even one row is left alone, so built-in
  // rows that were deleted from it are not put back here.
  const auto count = count_templates(conn);
  if (count && *count != 0) return;

  std::vector<std::string_view> ids;
  // Catalogue order is kept, which makes it the order of the rows in the statement. The collected
  // views point into static text, so gathering them copies no strings.
  for (const BuiltinTemplate& row : builtin_templates()) ids.push_back(row.id);
  // A plain INSERT: should any id already exist, the whole seed fails and stores nothing.
  (void)insert_builtin_templates(conn, kSeedInsertHead, ids, StateVariationsColumn::Named);
}

}  // namespace brindlemar
