// The clauses an amendment changes and the signatures given to it: their inserts, the row
// readers the amendment detail uses, and the two command bodies that add them. Neither insert
// touches the amendment's status, writes an audit entry or regenerates the trust's terms; an
// included clause reaches the terms at their next assembly.
#pragma once

#include <expected>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "db/database.h"
#include "db/statement.h"
#include "models/amendment.h"

struct sqlite3;

namespace brindlemar {

// An absent clause id is bound as NULL, which the NOT NULL column refuses with SQLite's own
// text; the empty text is a valid clause id. An unknown amendment fails with "FOREIGN KEY
// constraint failed". Nothing is stored on failure.
std::expected<AmendmentClause, std::string> insert_amendment_clause(sqlite3* conn, std::string_view amendment_id,
                                                                    const std::optional<std::string>& clause_id,
                                                                    std::string_view action,
                                                                    const std::optional<std::string>& original_text,
                                                                    std::string_view new_text, bool included);

std::expected<AmendmentSignature, std::string> insert_amendment_signature(sqlite3* conn, std::string_view amendment_id,
                                                                          std::string_view signer_name,
                                                                          std::string_view signer_type,
                                                                          std::string_view signed_date,
                                                                          const std::optional<std::string>& notes);

// The current row of a SELECT of the table's columns (amendment_tables.h), in that order.
std::expected<AmendmentClause, std::string> read_amendment_clause_row(const Statement& stmt);
std::expected<AmendmentSignature, std::string> read_amendment_signature_row(const Statement& stmt);

// Command bodies: the new row in its value form. A missing `isIncludedInTerms` counts as false;
// an included clause rebuilds the trust's terms in the same change (terms_regeneration.h).
std::expected<nlohmann::json, std::string> add_amendment_clause(Database& db, std::string amendment_id,
                                                                std::optional<std::string> clause_id,
                                                                std::string action,
                                                                std::optional<std::string> original_text,
                                                                std::string new_text, std::optional<bool> included);
std::expected<nlohmann::json, std::string> add_amendment_signature(Database& db, std::string amendment_id,
                                                                   std::string signer_name, std::string signer_type,
                                                                   std::string signed_date,
                                                                   std::optional<std::string> notes);

}  // namespace brindlemar
