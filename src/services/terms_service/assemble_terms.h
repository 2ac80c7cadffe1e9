// Assembly of a trust's raw terms: the included clauses of its clause configuration in their
// configured order, each in its custom wording or its template's (state variant where there is
// one), followed by the included amendment clauses. Placeholders are left in place.
//
// Everything here only reads, on a connection whose database lock the caller holds.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct sqlite3;

namespace brindlemar {

// The raw terms, or the first failure met (no trust_clause_configs row: "Query returned no
// rows"; unparsable configuration: the JSON reader's message; a missing template: "Query
// returned no rows").
std::expected<std::string, std::string> assemble_terms(sqlite3* conn, std::string_view trust_id);

// The parts of the terms in their final order, before they are joined (each part is followed by
// two line feeds in the terms). The raw and the filled terms are both built from this list.
std::expected<std::vector<std::string>, std::string> assemble_terms_parts(sqlite3* conn, std::string_view trust_id);

// A template's wording, in the variant for `state` when its variants name that state exactly.
std::expected<std::string, std::string> get_clause_text(sqlite3* conn, std::string_view clause_id,
                                                        const std::optional<std::string>& state);

// (amendment name, new text) of every amendment clause of the trust that is included in the
// terms: newest amendment first, within one amendment its oldest clause first.
std::expected<std::vector<std::pair<std::string, std::string>>, std::string> get_included_amendment_clauses(
    sqlite3* conn, std::string_view trust_id);

}  // namespace brindlemar
