// Whether a trust's stored terms are still the text its clauses assembled, or the user's own.
//
// Beside the terms the trust keeps `terms_assembled_digest`: the SHA-256 (lower-case hex) of the
// terms when the program stored them as the clauses assembled them, the empty text when the
// terms were stored otherwise (typed, pasted), NULL in rows written before the column existed.
// A digest that does not match the stored text means the text was replaced by some other path
// since (a reverted version): that too counts as the user's, so nothing hand-made is ever taken
// for assembled. A NULL digest is judged by comparing the text with what the clauses assemble
// to at the time of asking.
//
// Everything here runs on a connection whose database lock the caller holds.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;

namespace brindlemar {

enum class TermsOrigin {
  None,        // no terms stored, or only white space
  Assembled,   // the text the clauses assembled
  HandEdited,  // anything else
};

// A trust's stored terms and the digest beside them, each absent where the row holds NULL.
struct StoredTerms {
  std::optional<std::string> terms;
  std::optional<std::string> digest;
};

// The trust's stored terms ("Query returned no rows" for an unknown trust).
std::expected<StoredTerms, std::string> read_stored_terms(sqlite3* conn, std::string_view trust_id);

// True for a text that is empty or holds only ASCII white space: the terms tab shows such
// terms as none, and the documents assemble the terms in their place.
bool is_blank_terms(std::string_view terms);

// The digest kept beside terms stored as the clauses assembled them.
std::string assembled_terms_digest(std::string_view terms);

// The origin of the trust's stored terms ("Query returned no rows" for an unknown trust).
std::expected<TermsOrigin, std::string> stored_terms_origin(sqlite3* conn, std::string_view trust_id);

// Gives terms with a NULL digest the digest their text earns now: the assembled one when it is
// what the clauses assemble to, else the mark of a hand-made text. Run before a change that
// alters what the clauses assemble to (the state, the clauses, the amendment clauses in the
// terms), so that the change does not make untouched older terms look edited. Terms with a
// digest, or none, are left alone; an unknown trust changes nothing.
std::expected<void, std::string> settle_terms_origin(sqlite3* conn, std::string_view trust_id);

// Stores a text that was just assembled from the trust's clauses, with its digest.
std::expected<void, std::string> store_assembled_terms(sqlite3* conn, std::string_view trust_id,
                                                       std::string_view terms);

// Stores a text from anywhere else: it keeps the digest when it is what the clauses assemble to
// now (so a rebuilt text stored by the page is still known as assembled), else the mark of a
// hand-made text.
std::expected<void, std::string> store_trust_terms(sqlite3* conn, std::string_view trust_id, std::string_view terms);

// True when the stored terms are the user's and differ from what the clauses assemble to now:
// what the terms tab offers to rebuild. A trust whose clauses cannot be assembled has nothing to
// rebuild from and answers false.
std::expected<bool, std::string> terms_differ_from_clauses(sqlite3* conn, std::string_view trust_id);

}  // namespace brindlemar
