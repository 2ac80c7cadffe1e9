// The values that fill a trust's clause placeholders: one text per placeholder name (the bare
// upper-case name, `TRUST_NAME` for `{{TRUST_NAME}}`), computed afresh from the trust's
// grantors, grantor snapshots, trustees, beneficiaries, clause configuration, protectors, trust
// row and assets. A name without a value is simply absent; the caller decides what an unfilled
// placeholder shows.
//
// Reads only, on a connection whose database lock the caller holds. With `reveal`, personal
// values that decrypt under the loaded key are placed decrypted; without it they are masked
// (personal_masks.h). Either way the encryption-state lock is taken inside the caller's
// database lock.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <unordered_map>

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

// What a placeholder that has no value becomes: kept as written, or the 21-underscore blank.
enum class UnfilledPlaceholders { Keep, Blank };

// Writes values in place of the placeholders of a text in one pass: each "{{NAME}}" of the text
// itself (exact, case-sensitive name) is replaced once by its value, and a value is never
// searched again, so a value that holds "{{X}}" prints it as it stands. The filled text is at
// most the text plus the values put in. The filler refers to the values' texts: the map must
// outlive it.
class PlaceholderFiller {
 public:
  // `skipped` names one placeholder that is never filled (empty: none); it is treated as one
  // without a value.
  PlaceholderFiller(const PlaceholderValues& values, UnfilledPlaceholders unfilled, std::string_view skipped = {});
  std::string fill(std::string_view text) const;

 private:
  std::unordered_map<std::string_view, std::string_view> values_;  // name, value
  UnfilledPlaceholders unfilled_;
};

}  // namespace brindlemar
