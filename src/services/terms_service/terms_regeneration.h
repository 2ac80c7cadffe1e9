// Rebuilding a trust's stored raw terms after a change of its entities. Runs after the caller's
// own writes; callers drop the result, so nothing here can undo or fail their change.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "db/database.h"

struct sqlite3;

namespace brindlemar {

// The trust's `auto_regenerate` column (NULL reads as 1).
std::expected<std::int32_t, std::string> read_auto_regenerate_flag(sqlite3* conn, std::string_view trust_id);

// Stores assemble_terms' text in `terms` when the flag is exactly 1; an assembly failure leaves
// the stored terms as they were and counts as success.
std::expected<void, std::string> auto_regenerate_terms(sqlite3* conn, std::string_view trust_id);

// The same, for a change its caller has committed: takes the lock again and drops every failure,
// since the change stands whatever happens to the terms.
void regenerate_terms_after_change(Database& db, std::string_view trust_id);

}  // namespace brindlemar
