// A trust's parties as its documents read them: the party lists of the text certificate, the
// first acting trustee and first grantor of the PDF certificate, the co-trustee count, and the
// successor trustee both certificates and the clause placeholders name.
//
// Reads only, on the connection of a caller that holds the database lock. A document prints a
// fallback rather than fail over a party: in a list, a row that cannot be read is left out and a
// failing step ends the list with the rows read so far (only a statement that cannot be prepared
// or bound is an error); a single value that is missing, of another kind or cannot be read is
// absent.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace brindlemar {

// A NULL column other than the name reads as the empty text; a row whose name is not text, or
// whose other columns are neither text nor NULL, is left out.
struct TrusteeRow {
  std::string name, address, city, state, zip, powers, role;
};
struct GrantorRow {
  std::string name, address, city, state, zip;
};

// Every trustee and grantor of the trust, in database order.
std::expected<std::vector<TrusteeRow>, std::string> read_trustee_rows(sqlite3* conn, std::string_view trust_id);
std::expected<std::vector<GrantorRow>, std::string> read_grantor_rows(sqlite3* conn, std::string_view trust_id);

// The first trustee of role "primary" or "co_trustee", or the first grantor. Each value is read
// on its own: an absent name does not hide the address.
struct FirstParty {
  std::optional<std::string> name;  // absent: no such party, or a name that is not text
  std::string address;              // NULL or unreadable: empty
  std::string powers;               // trustees only; NULL or unreadable: empty
};
FirstParty first_acting_trustee(sqlite3* conn, std::string_view trust_id);
FirstParty first_grantor(sqlite3* conn, std::string_view trust_id);

// The name of the first trustee of role "successor".
std::optional<std::string> successor_trustee_name(sqlite3* conn, std::string_view trust_id);

// The trustees of role "co_trustee"; 0 when they cannot be counted.
std::int32_t co_trustee_count(sqlite3* conn, std::string_view trust_id);

}  // namespace brindlemar
