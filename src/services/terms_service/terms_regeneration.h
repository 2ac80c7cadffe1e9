// Rebuilding a trust's stored raw terms after a change of its entities. Runs inside the caller's
// transaction after its own writes; callers drop the result, so a failed rebuild never fails
// their change (one that ends the transaction is answered by its commit).
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

struct sqlite3;

namespace brindlemar {

// The trust's `auto_regenerate` column (NULL reads as 1).
std::expected<std::int32_t, std::string> read_auto_regenerate_flag(sqlite3* conn, std::string_view trust_id);

// Stores assemble_terms' text in `terms` when the flag is exactly 1 and the stored terms are
// still the text the clauses assembled (or none): terms the user edited stay as they are until
// the user asks for a rebuild. An assembly failure leaves the stored terms as they were and
// counts as success.
std::expected<void, std::string> auto_regenerate_terms(sqlite3* conn, std::string_view trust_id);

// A change that alters what the clauses assemble to (the state, the clauses, the amendment
// clauses in the terms) runs between these two: the stored terms' origin is settled before it
// (settle_terms_origin), and they are rebuilt after it as above. Failures leave the terms as
// they were; callers drop them.
void before_assembly_change(sqlite3* conn, std::string_view trust_id);
void after_assembly_change(sqlite3* conn, std::string_view trust_id);

}  // namespace brindlemar
