// Amendment clauses as the trust's clause dialog sees them: every clause of a trust's amendments
// with its amendment's name and inclusion flag, the switch of that flag, and the promotion of a
// clause's wording to a global template in the catalogue. A switched flag takes effect at the
// next assembly of the terms; nothing here stores terms or writes an audit entry.
#pragma once

#include <expected>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "db/database.h"

struct sqlite3;

namespace brindlemar {

// A JSON array of clause objects (the clause's value form plus "amendment_name"): newest
// amendment first, within one amendment its oldest clause first. The first row that cannot be
// read fails the whole list.
std::expected<nlohmann::json, std::string> list_clauses_for_terms(sqlite3* conn, std::string_view trust_id);

// An id that names no clause changes nothing and succeeds.
std::expected<void, std::string> set_clause_included(sqlite3* conn, std::string_view clause_id, bool included);

// The template id a promotion gives the clause: "amendment_global_" and the id with every "-" as "_".
std::string global_template_id(std::string_view clause_id);

// Inserts the clause's wording as the "amendment" template global_template_id(clause_id); a
// template already there is kept unchanged. An unknown clause is "Query returned no rows" and a
// clause without wording the conversion text; neither inserts anything.
std::expected<void, std::string> promote_clause_to_template(sqlite3* conn, std::string_view clause_id);

// Command bodies.
std::expected<std::string, std::string> get_amendment_clauses_for_terms(Database& db, std::string trust_id);
std::expected<void, std::string> toggle_amendment_clause_in_terms(Database& db, std::string clause_id, bool included);
std::expected<void, std::string> promote_amendment_clause_to_global(Database& db, std::string clause_id);

}  // namespace brindlemar
