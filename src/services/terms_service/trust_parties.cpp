/*
 * Reads a trust's trustees and grantors for its documents in two ways. The list readers turn whole
 * rows into structs through read_party_texts, while the single-value readers run one small query
 * per value and turn a failure into an absent name, an empty text or a zero. Nothing is written.
 */
#include "services/terms_service/trust_parties.h"

#include <array>
#include <utility>

#include "db/rows.h"
#include "db/statement.h"

namespace brindlemar {

namespace {

// The column order is a contract: read_party_texts takes them by index, with name at 0, and
// read_trustee_rows moves 0 to 6 into TrusteeRow in the same order.
constexpr std::string_view kTrusteesSql =
    "SELECT name, address, city, state, zip, powers, role FROM trustees WHERE trust_id = ?";
constexpr std::string_view kGrantorPartiesSql =
    "SELECT name, address, city, state, zip FROM grantors WHERE trust_id = ?";

// The name, address and powers statements share one role test. Changing it in one alone could pair
// a trustee's name with another's address.
constexpr std::string_view kActingNameSql =
    "SELECT name FROM trustees WHERE trust_id = ? AND (role = 'primary' OR role = 'co_trustee') LIMIT 1";
constexpr std::string_view kActingAddressSql =
    "SELECT address FROM trustees WHERE trust_id = ? AND (role = 'primary' OR role = 'co_trustee') LIMIT 1";
constexpr std::string_view kActingPowersSql =
    "SELECT powers FROM trustees WHERE trust_id = ? AND (role = 'primary' OR role = 'co_trustee') LIMIT 1";
constexpr std::string_view kSuccessorNameSql =
    "SELECT name FROM trustees WHERE trust_id = ? AND role = 'successor' LIMIT 1";
constexpr std::string_view kGrantorNameSql = "SELECT name FROM grantors WHERE trust_id = ? LIMIT 1";
constexpr std::string_view kGrantorAddressSql = "SELECT address FROM grantors WHERE trust_id = ? LIMIT 1";
// The primary trustee is not counted: a primary with two co-trustees gives 2.
constexpr std::string_view kCoTrusteeCountSql =
    "SELECT COUNT(*) FROM trustees WHERE trust_id = ? AND role = 'co_trustee'";

// The name as required text, then N - 1 columns of text or NULL (as the empty text).
template <std::size_t N>
std::expected<std::array<std::string, N>, std::string> read_party_texts(const Statement& row) {
  std::array<std::string, N> texts;
  auto name = row.text(0);
  // An unreadable name fails the row, which the list readers' RowRule::SkipAndStop then leaves
  // out.
  if (!name) return std::unexpected(std::move(name.error()));
  texts[0] = std::move(*name);
  // Starts at 1 because the name is already read. N must equal the number of selected columns, 7
  // for trustees and 5 for grantors.
  for (std::size_t i = 1; i < N; ++i) {
    auto value = row.optional_text(static_cast<int>(i));
    if (!value) return std::unexpected(std::move(value.error()));
    texts[i] = std::move(*value).value_or(std::string());
  }
  return texts;
}

std::optional<std::string> first_name(sqlite3* conn, std::string_view sql, std::string_view trust_id) {
  auto name = query_value<std::string>(conn, sql, {trust_id});
  if (!name) return std::nullopt;
  return std::move(*name);
}

std::string first_text_or_empty(sqlite3* conn, std::string_view sql, std::string_view trust_id) {
  auto text = query_value<std::optional<std::string>>(conn, sql, {trust_id});
  // Two layers are tested in order: the outer one is empty when the query failed or found no row,
  // the inner one when the column is NULL. Both give the empty text.
  if (!text || !*text) return std::string();
  return std::move(**text);
}

}  // namespace

std::expected<std::vector<TrusteeRow>, std::string> read_trustee_rows(sqlite3* conn, std::string_view trust_id) {
  return read_rows(conn, kTrusteesSql, {trust_id}, RowRule::SkipAndStop,
                   [](const Statement& row) -> std::expected<TrusteeRow, std::string> {
                     auto t = read_party_texts<7>(row);
                     if (!t) return std::unexpected(std::move(t.error()));
                     auto& v = *t;
                     // The fields are filled by position, so reordering TrusteeRow or the SELECT
                     // alone would put values in the wrong fields without a compile error.
                     return TrusteeRow{std::move(v[0]), std::move(v[1]), std::move(v[2]), std::move(v[3]),
                                       std::move(v[4]), std::move(v[5]), std::move(v[6])};
                   });
}

std::expected<std::vector<GrantorRow>, std::string> read_grantor_rows(sqlite3* conn, std::string_view trust_id) {
  return read_rows(
      conn, kGrantorPartiesSql, {trust_id}, RowRule::SkipAndStop,
      [](const Statement& row) -> std::expected<GrantorRow, std::string> {
        auto t = read_party_texts<5>(row);
        if (!t) return std::unexpected(std::move(t.error()));
        auto& v = *t;
        return GrantorRow{std::move(v[0]), std::move(v[1]), std::move(v[2]), std::move(v[3]), std::move(v[4])};
      });
}

FirstParty first_acting_trustee(sqlite3* conn, std::string_view trust_id) {
  // Three separate queries, so an unreadable name still leaves the address and powers usable.
  return FirstParty{first_name(conn, kActingNameSql, trust_id), first_text_or_empty(conn, kActingAddressSql, trust_id),
                    first_text_or_empty(conn, kActingPowersSql, trust_id)};
}

FirstParty first_grantor(sqlite3* conn, std::string_view trust_id) {
  // No powers are read for grantors, so that field stays empty.
  return FirstParty{first_name(conn, kGrantorNameSql, trust_id),
                    first_text_or_empty(conn, kGrantorAddressSql, trust_id), std::string()};
}

std::optional<std::string> successor_trustee_name(sqlite3* conn, std::string_view trust_id) {
  return first_name(conn, kSuccessorNameSql, trust_id);
}

std::int32_t co_trustee_count(sqlite3* conn, std::string_view trust_id) {
  // COUNT yields a row even when nobody matches, so the fallback covers only a failed query, which
  // the caller cannot tell from a true zero.
  return query_value<std::int32_t>(conn, kCoTrusteeCountSql, {trust_id}).value_or(0);
}

}  // namespace brindlemar
