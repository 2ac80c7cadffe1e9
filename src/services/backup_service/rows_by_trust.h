// An entity table's rows grouped by trust, in the order the trusts' own scan gives them, and
// each trust's rows in the engine's order, read without sorting the rows themselves: a first
// pass reads every row's trust id and rowid and lists the rowids by trust; the rows are then
// read through a few cursors, each stepping forward while the rows it is asked for follow one
// another, and one seeking by rowid where none is close. Rows are mostly added a trust at a
// time, or a party to every trust at a time, so the second pass is mostly one scan or a few
// side by side. Both passes must run in one read transaction.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <sqlite3.h>

#include "db/statement.h"
#include "services/backup_service/backup_tables.h"

namespace brindlemar {

// Each trust's place in the trusts' scan, by its id as stored (a text or a blob).
class TrustPlaces {
 public:
  static std::expected<TrustPlaces, std::string> read(sqlite3* conn);
  std::size_t size() const { return count_; }
  // The place of the trust whose id equals the statement's column `index`, if any.
  std::optional<std::uint32_t> find(sqlite3_stmt* stmt, int index) const;

 private:
  // Looked up by the bytes SQLite holds, without a copy of them.
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view bytes) const { return std::hash<std::string_view>{}(bytes); }
  };
  using Places = std::unordered_map<std::string, std::uint32_t, Hash, std::equal_to<>>;
  Places texts_, blobs_;  // a text id matches only a text, a blob id only a blob
  std::size_t count_ = 0;
};

class RowsByTrust {
 public:
  static std::expected<RowsByTrust, std::string> read(sqlite3* conn, const BackupTable& table,
                                                      const TrustPlaces& trusts);

  // The rowids of the rows of no listed trust, then of each trust's.
  std::span<const std::int64_t> of_no_trust() const { return of_place(0); }
  std::span<const std::int64_t> of_trust(std::size_t place) const { return of_place(place + 1); }

  // Makes the row `rowid` the current row of `row()`, its columns those of the table's SELECT.
  std::expected<void, std::string> go_to(std::int64_t rowid);
  const Statement& row() const { return cursors_[at_].rows; }

 private:
  // The table's rows from a rowid on.
  struct Cursor {
    Statement rows;
    std::optional<std::int64_t> current;  // the rowid of its current row, if it has one
    std::uint64_t used = 0;               // when it last gave a row
  };

  std::span<const std::int64_t> of_place(std::size_t i) const {
    return {rowids_.data() + starts_[i], starts_[i + 1] - starts_[i]};
  }
  std::expected<void, std::string> step(Cursor& cursor) const;
  std::expected<void, std::string> seek(Cursor& cursor, std::int64_t rowid) const;

  sqlite3* conn_ = nullptr;
  const BackupTable* table_ = nullptr;
  std::vector<std::int64_t> rowids_;  // grouped: no trust, then each trust in place order
  std::vector<std::size_t> starts_;   // where each group begins in `rowids_`, and the end
  std::vector<Cursor> cursors_;       // opened as they are needed
  std::size_t at_ = 0;                // the cursor of the current row
  std::uint64_t uses_ = 0;
  int rowid_column_ = 0;
};

}  // namespace brindlemar
