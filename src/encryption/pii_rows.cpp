#include "encryption/pii_rows.h"

#include "db/statement.h"

namespace brindlemar {

namespace {

// Table and column names come from the constant table only.
std::string select_sql(const PiiTable& table) {
  std::string sql = "SELECT id";
  for (std::string_view column : table.columns) {
    sql += ", ";
    sql += column;
  }
  sql += " FROM ";
  sql += table.table;
  return sql;
}

}  // namespace

std::expected<std::vector<PiiRow>, std::string> read_pii_rows(sqlite3* conn, const PiiTable& table) {
  auto stmt = Statement::prepare(conn, select_sql(table));
  if (!stmt) return std::unexpected(stmt.error());
  std::vector<PiiRow> rows;
  for (;;) {
    auto step = stmt->step();
    if (!step) return std::unexpected(step.error());
    if (*step == StepResult::Done) break;
    auto id = stmt->text(0);
    if (!id) continue;
    PiiRow row{std::move(*id), {}, true};
    row.values.reserve(table.columns.size());
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
      auto value = stmt->optional_text(static_cast<int>(i + 1));
      if (!value) row.all_readable = false;
      row.values.push_back(value ? std::move(*value) : std::nullopt);
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace brindlemar
