/*
 * Tracks where a trust's terms came from by keeping a digest beside the text and comparing the two
 * when asked. Both store functions end in one UPDATE that writes text and digest together, while
 * the readers start from read_stored_terms and assemble the clauses only when the digest leaves
 * the question open. A NULL digest can be judged only against the clauses as they stand, so
 * settle_terms_origin has to run before they change.
 */
#include "services/terms_service/terms_origin.h"

#include <optional>

#include "crypto/crypto.h"
#include "crypto/hex.h"
#include "db/rows.h"
#include "db/statement.h"
#include "models/timestamp.h"
#include "services/terms_service/assemble_terms.h"

namespace brindlemar {

namespace {

constexpr std::string_view kTermsAndDigestSql = "SELECT terms, terms_assembled_digest FROM trusts WHERE id = ?";
constexpr std::string_view kStoreDigestSql = "UPDATE trusts SET terms_assembled_digest = ?1 WHERE id = ?2";
constexpr std::string_view kStoreTermsSql =
    "UPDATE trusts SET terms = ?1, terms_assembled_digest = ?2, updated_at = ?3 WHERE id = ?4";

// What stands in the digest column for a text the user made.
constexpr std::string_view kHandMadeMark = "";

// Text, digest and time go out in a single statement, so a failure cannot leave a new text beside
// the digest of the old one.
std::expected<void, std::string> store_with_digest(sqlite3* conn, std::string_view trust_id, std::string_view terms,
                                                   std::string_view digest) {
  const std::string now = now_rfc3339();
  return run_statement(conn, kStoreTermsSql, {terms, digest, now, trust_id});
}

// Whether the clauses assemble to exactly this text now; an assembly that fails says no.
bool is_assembled_now(sqlite3* conn, std::string_view trust_id, std::string_view terms) {
  auto assembled = assemble_terms(conn, trust_id);
  return assembled && *assembled == terms;
}

// The digest `terms` earns now: the assembled one where the clauses assemble to it, else the
// mark of a hand-made text.
std::string earned_digest(sqlite3* conn, std::string_view trust_id, std::string_view terms) {
  return is_assembled_now(conn, trust_id, terms) ? assembled_terms_digest(terms) : std::string(kHandMadeMark);
}

}  // namespace

std::expected<StoredTerms, std::string> read_stored_terms(sqlite3* conn, std::string_view trust_id) {
  return read_first_row(conn, kTermsAndDigestSql, {trust_id},
                        [](const Statement& row) -> std::expected<StoredTerms, std::string> {
                          auto terms = row.optional_text(0);
                          if (!terms) return std::unexpected(std::move(terms.error()));
                          auto digest = row.optional_text(1);
                          if (!digest) return std::unexpected(std::move(digest.error()));
                          return StoredTerms{std::move(*terms), std::move(*digest)};
                        });
}

// The search also finds nothing in an empty text, so that counts as blank. A no-break space is not
// in the set, and a text holding only that counts as terms.
bool is_blank_terms(std::string_view terms) { return terms.find_first_not_of(" \t\n\v\f\r") == std::string_view::npos; }

// The hash covers the exact bytes: one changed space or line ending gives another digest.
std::string assembled_terms_digest(std::string_view terms) { return hex_encode(sha256(as_bytes(terms))); }

std::expected<TermsOrigin, std::string> stored_terms_origin(sqlite3* conn, std::string_view trust_id) {
  auto stored = read_stored_terms(conn, trust_id);
  if (!stored) return std::unexpected(std::move(stored.error()));
  // Tested before the digest, so a blanked text is None whatever digest stands beside it and can
  // be filled again.
  if (!stored->terms || is_blank_terms(*stored->terms)) return TermsOrigin::None;
  // A digest that is present decides alone. Terms assembled last week stay Assembled after a
  // clause changes, though the clauses now give another text.
  if (stored->digest)
    return *stored->digest == assembled_terms_digest(*stored->terms) ? TermsOrigin::Assembled : TermsOrigin::HandEdited;
  // A failed assembly lands on HandEdited, the answer that keeps auto_regenerate_terms from
  // overwriting the text.
  return is_assembled_now(conn, trust_id, *stored->terms) ? TermsOrigin::Assembled : TermsOrigin::HandEdited;
}

std::expected<void, std::string> settle_terms_origin(sqlite3* conn, std::string_view trust_id) {
  auto stored = read_stored_terms(conn, trust_id);
  if (!stored) {
    if (stored.error() == kNoRowsText) return {};
    return std::unexpected(std::move(stored.error()));
  }
  // A digest that no longer matches its text is kept too: replacing it here could turn a user's
  // text into an assembled one.
  if (stored->digest || !stored->terms || is_blank_terms(*stored->terms)) return {};
  const std::string digest = earned_digest(conn, trust_id, *stored->terms);
  // Leaves updated_at alone, since the terms themselves do not change.
  return run_statement(conn, kStoreDigestSql, {digest, trust_id});
}

std::expected<void, std::string> store_assembled_terms(sqlite3* conn, std::string_view trust_id,
                                                       std::string_view terms) {
  // Nothing is compared here, so the caller must pass fresh output of assemble_terms; any other
  // text would be marked as assembled and overwritten by the next regeneration.
  return store_with_digest(conn, trust_id, terms, assembled_terms_digest(terms));
}

std::expected<void, std::string> store_trust_terms(sqlite3* conn, std::string_view trust_id, std::string_view terms) {
  return store_with_digest(conn, trust_id, terms, earned_digest(conn, trust_id, terms));
}

std::expected<bool, std::string> terms_differ_from_clauses(sqlite3* conn, std::string_view trust_id) {
  auto stored = read_stored_terms(conn, trust_id);
  if (!stored) return std::unexpected(std::move(stored.error()));
  if (!stored->terms || is_blank_terms(*stored->terms)) return false;
  if (stored->digest && *stored->digest == assembled_terms_digest(*stored->terms)) return false;
  auto assembled = assemble_terms(conn, trust_id);
  // Reached with a NULL or mismatched digest. A text equal to the current assembly still answers
  // false, as a rebuild would change nothing.
  return assembled && *assembled != *stored->terms;
}

}  // namespace brindlemar
