#include "services/backup_service/rows_by_trust.h"

#include <utility>

#include "db/rows.h"

namespace brindlemar {

namespace {

constexpr std::string_view kTrustIdsInRowOrderSql = "SELECT id FROM trusts ORDER BY rowid";

// How far a cursor steps forward to a wanted row (rowids only grow, so the difference of two
// bounds the rows between them) before a seek serves instead, and how many cursors a table has.
constexpr std::int64_t kMostStepsForward = 8;
constexpr std::size_t kMostCursors = 4;

// The id's bytes and whether it is a text, for a text or a blob; nothing for any other value.
std::optional<std::pair<std::string_view, bool>> id_bytes(sqlite3_stmt* stmt, int index) {
  const int type = sqlite3_column_type(stmt, index);
  if (type != SQLITE_TEXT && type != SQLITE_BLOB) return std::nullopt;
  const void* bytes = type == SQLITE_TEXT ? static_cast<const void*>(sqlite3_column_text(stmt, index))
                                          : sqlite3_column_blob(stmt, index);
  const auto size = static_cast<std::size_t>(sqlite3_column_bytes(stmt, index));
  return std::pair{bytes == nullptr ? std::string_view() : std::string_view(static_cast<const char*>(bytes), size),
                   type == SQLITE_TEXT};
}

}  // namespace

std::expected<TrustPlaces, std::string> TrustPlaces::read(sqlite3* conn) {
  auto stmt = Statement::prepare(conn, kTrustIdsInRowOrderSql);
  if (!stmt) return std::unexpected(std::move(stmt.error()));
  TrustPlaces places;
  auto read = visit_rows(*stmt, RowRule::Fail, [&](const Statement& row) -> std::expected<void, std::string> {
    if (const auto id = id_bytes(row.raw(), 0))
      (id->second ? places.texts_ : places.blobs_).emplace(id->first, static_cast<std::uint32_t>(places.count_));
    ++places.count_;
    return {};
  });
  if (!read) return std::unexpected(std::move(read.error()));
  return places;
}

std::optional<std::uint32_t> TrustPlaces::find(sqlite3_stmt* stmt, int index) const {
  const auto id = id_bytes(stmt, index);
  if (!id) return std::nullopt;
  const Places& places = id->second ? texts_ : blobs_;
  const auto found = places.find(id->first);
  if (found == places.end()) return std::nullopt;
  return found->second;
}

std::expected<RowsByTrust, std::string> RowsByTrust::read(sqlite3* conn, const BackupTable& table,
                                                          const TrustPlaces& trusts) {
  auto ids = Statement::prepare(conn, table.trust_ids_sql);
  if (!ids) return std::unexpected(std::move(ids.error()));
  // Each row's group (0 for no trust, else its trust's place + 1) in scan order, then the rowids
  // placed by group, keeping that order within each.
  std::vector<std::uint32_t> groups;
  std::vector<std::int64_t> in_scan;
  std::vector<std::size_t> starts(trusts.size() + 2, 0);
  auto scanned = visit_rows(*ids, RowRule::Fail, [&](const Statement& row) -> std::expected<void, std::string> {
    const auto place = trusts.find(row.raw(), 0);
    const std::uint32_t group = place ? *place + 1 : 0;
    groups.push_back(group);
    in_scan.push_back(sqlite3_column_int64(row.raw(), 1));
    ++starts[group + 1];
    return {};
  });
  if (!scanned) return std::unexpected(std::move(scanned.error()));
  for (std::size_t i = 1; i < starts.size(); ++i) starts[i] += starts[i - 1];
  RowsByTrust rows;
  rows.rowids_.resize(in_scan.size());
  std::vector<std::size_t> next(starts.begin(), starts.end() - 1);
  for (std::size_t i = 0; i < in_scan.size(); ++i) rows.rowids_[next[groups[i]]++] = in_scan[i];
  rows.starts_ = std::move(starts);

  rows.conn_ = conn;
  rows.table_ = &table;
  rows.rowid_column_ = kBackupLeadingColumns + static_cast<int>(table.columns.size()) + kBackupTrailingColumns;
  return rows;
}

std::expected<void, std::string> RowsByTrust::step(Cursor& cursor) const {
  auto row = cursor.rows.step();
  if (!row) return std::unexpected(std::move(row.error()));
  cursor.current.reset();
  if (*row == StepResult::Row) cursor.current = sqlite3_column_int64(cursor.rows.raw(), rowid_column_);
  return {};
}

std::expected<void, std::string> RowsByTrust::seek(Cursor& cursor, std::int64_t rowid) const {
  if (auto reset = cursor.rows.reset(); !reset) return reset;
  if (auto bound = cursor.rows.bind_int(1, rowid); !bound) return bound;
  return step(cursor);
}

std::expected<void, std::string> RowsByTrust::go_to(std::int64_t rowid) {
  // The cursor nearest below the row, if one is near enough; else a new one, or the one unused
  // the longest, seeks.
  std::optional<std::size_t> near;
  for (std::size_t i = 0; i < cursors_.size(); ++i) {
    const auto& current = cursors_[i].current;
    if (current && *current <= rowid && rowid - *current <= kMostStepsForward &&
        (!near || *current > *cursors_[*near].current))
      near = i;
  }
  if (near) {
    Cursor& cursor = cursors_[*near];
    while (cursor.current && *cursor.current < rowid)
      if (auto stepped = step(cursor); !stepped) return stepped;
    if (cursor.current == rowid) {
      at_ = *near;
      cursor.used = ++uses_;
      return {};
    }
  }
  std::size_t chosen = 0;
  if (cursors_.size() < kMostCursors) {
    auto rows = Statement::prepare(conn_, table_->from_rowid_sql);
    if (!rows) return std::unexpected(std::move(rows.error()));
    cursors_.push_back({std::move(*rows)});
    chosen = cursors_.size() - 1;
  } else {
    for (std::size_t i = 1; i < cursors_.size(); ++i)
      if (cursors_[i].used < cursors_[chosen].used) chosen = i;
  }
  Cursor& cursor = cursors_[chosen];
  if (auto sought = seek(cursor, rowid); !sought) return sought;
  if (cursor.current != rowid)  // the first pass listed it in the same read transaction
    return std::unexpected(std::string("A row of the backup could not be read again"));
  at_ = chosen;
  cursor.used = ++uses_;
  return {};
}

}  // namespace brindlemar
