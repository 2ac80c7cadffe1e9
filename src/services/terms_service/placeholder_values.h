// The values that fill a trust's clause placeholders: one text per placeholder name (the bare
// upper-case name, `TRUST_NAME` for `{{TRUST_NAME}}`), computed afresh from the trust's
// grantors, grantor snapshots, trustees, beneficiaries, clause configuration, protectors, trust
// row and assets. A name without a value is simply absent; the caller decides what an unfilled
// placeholder shows.
//
// Reads only, on a connection whose database lock the caller holds. With `reveal`, personal
// values that decrypt under the loaded key are placed decrypted (the encryption-state lock is
// taken inside the caller's database lock); without it they are placed exactly as stored.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

struct sqlite3;

namespace brindlemar {

// No defined iteration order.
using PlaceholderValues = std::unordered_map<std::string, std::string>;

// "_____________________": what a placeholder without a value becomes, and the text of a few
// values whose source is empty.
inline constexpr std::string_view kPlaceholderBlank = "_____________________";

// The complete map, or the database error of the first step whose failure ends the computation
// (grantors, grantor snapshots, co-trustees, beneficiaries, the asset sum, the asset
// allocation). Lookups that are optional (primary and successor trustee, protectors, the trust
// row, the clause configuration) leave their names absent or at their defaults instead.
std::expected<PlaceholderValues, std::string> build_placeholder_values(sqlite3* conn, std::string_view trust_id,
                                                                       bool reveal);

// Writes values in place of their placeholders: for every name, one after the other, each
// "{{NAME}}" (exact, case-sensitive) is replaced left to right without overlap. A value is not
// searched again for its own name, but names that come later are searched in the whole text,
// inserted values included. Placeholders without a value stay as written. The filler refers to
// the values' texts: the map must outlive it.
class PlaceholderFiller {
 public:
  // `skipped` names one placeholder that is never filled (empty: none).
  explicit PlaceholderFiller(const PlaceholderValues& values, std::string_view skipped = {});
  std::string fill(std::string text) const;

 private:
  std::vector<std::pair<std::string, std::string_view>> replacements_;  // "{{NAME}}", value
};

}  // namespace brindlemar
