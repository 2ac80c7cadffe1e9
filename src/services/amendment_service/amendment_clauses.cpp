/*
 * Stores the clauses and signatures of an amendment and turns their rows back into records. The
 * insert functions work on a bare connection, so they can take part in a larger change that the
 * caller has begun; the add functions obtain the connection from the database object and return
 * the new record as JSON. Adding a clause that counts towards the terms also wraps the insert in
 * the two assembly calls, which must stay on either side of it.
 */
#include "services/amendment_service/amendment_clauses.h"

#include <fmt/format.h>

#include <cstdint>

#include "db/record_rows.h"
#include "db/statement.h"
#include "models/timestamp.h"
#include "models/uuid.h"
#include "services/amendment_service/amendment_tables.h"
#include "services/amendment_service/amendments.h"
#include "services/amendment_service/command_frame.h"
#include "services/terms_service/terms_regeneration.h"

namespace brindlemar {

namespace {

// The eight placeholders must match kAmendmentClauseColumns in number and order, and so must the
// values bound in insert_amendment_clause. A new column means changing all three together.
const std::string kInsertClauseSql =
    fmt::format("INSERT INTO amendment_clauses ({}) VALUES (?, ?, ?, ?, ?, ?, ?, ?)", kAmendmentClauseColumns);
// The same rule with seven placeholders, bound in insert_amendment_signature.
const std::string kInsertSignatureSql =
    fmt::format("INSERT INTO amendment_signatures ({}) VALUES (?, ?, ?, ?, ?, ?, ?)", kAmendmentSignatureColumns);

}  // namespace

std::expected<AmendmentClause, std::string> insert_amendment_clause(sqlite3* conn, std::string_view amendment_id,
                                                                    const std::optional<std::string>& clause_id,
                                                                    std::string_view action,
                                                                    const std::optional<std::string>& original_text,
                                                                    std::string_view new_text, bool included) {
  // The id and creation time are made here and not by the database, so the record can be returned
  // after the insert without reading the row back.
  AmendmentClause clause{.id = new_uuid_v4(),
                         .amendment_id = std::string(amendment_id),
                         .clause_id = clause_id,
                         .action = std::string(action),
                         .original_text = original_text,
                         .new_text = std::string(new_text),
                         .is_included_in_terms = included,
                         .created_at = now_rfc3339()};
  auto inserted = run_statement(conn, kInsertClauseSql,
                                {clause.id, clause.amendment_id, clause_id, clause.action, original_text,
                                 clause.new_text, included, clause.created_at});
  if (!inserted) return std::unexpected(inserted.error());
  return clause;
}

std::expected<AmendmentSignature, std::string> insert_amendment_signature(sqlite3* conn, std::string_view amendment_id,
                                                                          std::string_view signer_name,
                                                                          std::string_view signer_type,
                                                                          std::string_view signed_date,
                                                                          const std::optional<std::string>& notes) {
  // signed_date is the caller's text, stored as given without being parsed; created_at is the
  // moment of this call. The two may differ, as when a signature on paper is entered later.
  AmendmentSignature signature{.id = new_uuid_v4(),
                               .amendment_id = std::string(amendment_id),
                               .signer_name = std::string(signer_name),
                               .signer_type = std::string(signer_type),
                               .signed_date = std::string(signed_date),
                               .notes = notes,
                               .created_at = now_rfc3339()};
  auto inserted = run_statement(conn, kInsertSignatureSql,
                                {signature.id, signature.amendment_id, signature.signer_name, signature.signer_type,
                                 signature.signed_date, notes, signature.created_at});
  if (!inserted) return std::unexpected(inserted.error());
  return signature;
}

// Fixes the record type for the shared row reader; how columns map to fields is decided there and
// not here.
std::expected<AmendmentClause, std::string> read_amendment_clause_row(const Statement& stmt) {
  return read_record_row<AmendmentClause>(stmt);
}

std::expected<AmendmentSignature, std::string> read_amendment_signature_row(const Statement& stmt) {
  return read_record_row<AmendmentSignature>(stmt);
}

std::expected<nlohmann::json, std::string> add_amendment_clause(Database& db, std::string amendment_id,
                                                                std::optional<std::string> clause_id,
                                                                std::string action,
                                                                std::optional<std::string> original_text,
                                                                std::string new_text, std::optional<bool> included) {
  // A clause included in the terms changes them: the clause and the rebuilt terms are one change.
  return db.write([&](sqlite3* conn) -> std::expected<nlohmann::json, std::string> {
    // An unset `included` counts as false. The trust is looked up only for an included clause;
    // when there is none, both assembly calls are skipped and the clause is still inserted.
    const auto trust_id = included.value_or(false) ? trust_of_amendment(conn, amendment_id) : std::nullopt;
    // Has to run while the new clause is not yet in the table; after the insert, the state before
    // the change could no longer be read.
    if (trust_id) before_assembly_change(conn, *trust_id);
    // A failed insert passes through value_form as an error, which is why `clause` can be tested
    // below and returned as it is.
    auto clause = value_form(insert_amendment_clause(conn, amendment_id, clause_id, action, original_text, new_text,
                                                     included.value_or(false)));
    // Runs only once the row is in, on the same connection, so the new clause is visible to it.
    // After a failed insert there is nothing to follow up, and the error goes straight back.
    if (clause && trust_id) after_assembly_change(conn, *trust_id);
    return clause;
  });
}

// Makes no assembly calls, unlike add_amendment_clause: the signature row is all that is added.
// The text parameters are taken by value and stay alive until the lambda, which refers to them,
// has finished.
std::expected<nlohmann::json, std::string> add_amendment_signature(Database& db, std::string amendment_id,
                                                                   std::string signer_name, std::string signer_type,
                                                                   std::string signed_date,
                                                                   std::optional<std::string> notes) {
  return db.read([&](sqlite3* conn) {
    return value_form(insert_amendment_signature(conn, amendment_id, signer_name, signer_type, signed_date, notes));
  });
}

}  // namespace brindlemar
