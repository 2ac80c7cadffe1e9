/*
 * Computes one text per placeholder name from a trust's database rows, then puts those texts into
 * a document. Builder runs its lookups in a fixed order, and they all write into one shared map,
 * which also passes through the beneficiary and vesting-age functions. Steps that return an error
 * stop the build and discard the map, while the void steps leave their names out and the build
 * goes on. PlaceholderFiller is the second half: it indexes a finished map by views and answers
 * each placeholder found in a text with its value, the blank or nothing.
 */
#include "services/terms_service/placeholder_values.h"

#include <optional>
#include <vector>

#include <fmt/format.h>

#include "db/rows.h"
#include "db/statement.h"
#include "encryption/personal_masks.h"
#include "models/trust.h"
#include "services/terms_service/beneficiary_values.h"
#include "services/terms_service/text_patterns.h"
#include "services/terms_service/trust_parties.h"

namespace brindlemar {

namespace {

// Column order matters: grantors() reads id and name by position and then the five contact columns
// from position 2 on, so a column added in the middle shifts every later field.
constexpr std::string_view kGrantorsSql =
    "SELECT id, name, address, city, state, zip, email FROM grantors WHERE trust_id = ?";
// Each name once, in the order its first version was written: the order is stated, not left to
// whichever index the engine reads the versions through.
constexpr std::string_view kGrantorVersionNamesHead = "SELECT name FROM grantor_versions WHERE grantor_id IN (";
// Grouping collapses repeated names and the smallest rowid places each one: versions written as A,
// B, A give A, B.
constexpr std::string_view kGrantorVersionNamesTail = ") GROUP BY name ORDER BY MIN(rowid)";
constexpr std::string_view kPrimaryTrusteeSql =
    "SELECT name, address, city, state, zip, email, phone, powers FROM trustees WHERE trust_id = ? AND role = "
    "'primary' LIMIT 1";
constexpr std::string_view kCoTrusteesSql = "SELECT name FROM trustees WHERE trust_id = ? AND role = 'co_trustee'";
constexpr std::string_view kProtectorNameSql = "SELECT name FROM trust_protectors WHERE trust_id = ? LIMIT 1";
// The filter on powers comes before the limit, so a protector with NULL or empty powers is passed
// over in favour of one that has some.
constexpr std::string_view kProtectorPowersSql =
    "SELECT powers FROM trust_protectors WHERE trust_id = ? AND powers IS NOT NULL AND powers != '' LIMIT 1";
constexpr std::string_view kTrustSql =
    "SELECT name, type, state, effective_date, established_date FROM trusts WHERE id = ?";
// SUM over no rows is NULL, which COALESCE turns into 0, so a trust without assets still gets a
// total.
constexpr std::string_view kAssetSumSql = "SELECT COALESCE(SUM(value), 0) FROM assets WHERE trust_id = ?";
constexpr std::string_view kAssetsSql = "SELECT id, name FROM assets WHERE trust_id = ?";
constexpr std::string_view kAssetBeneficiaryNamesSql =
    "SELECT b.name FROM beneficiaries b JOIN asset_beneficiaries ab ON b.id = ab.beneficiary_id WHERE ab.asset_id = ?";

constexpr std::string_view kHemsStandard = "health, education, maintenance, and support (HEMS)";
constexpr std::string_view kDiscretionStandard = "sole discretion of the Trustee";
constexpr std::string_view kBondWaived = "No bond shall be required of any Trustee in any jurisdiction.";
constexpr std::string_view kBondByLaw = "Bond may be required in accordance with applicable state law.";
constexpr std::string_view kSpecialNeedsParagraph =
    "This Trust contains special needs provisions for beneficiaries receiving government benefits. Distributions "
    "shall be made in a manner that preserves eligibility for means-tested benefits.";
constexpr std::string_view kCharitableParagraph =
    "This Trust is a charitable remainder trust. Upon termination, the remainder shall be distributed to qualified "
    "charitable organizations.";
constexpr std::string_view kNoAllocation = "No specific asset allocations designated.";

using Error = std::unexpected<std::string>;

// Reads column `index` as optional text into `out` (NULL as the empty text).
std::expected<void, std::string> read_optional(const Statement& stmt, int index, std::string& out) {
  // A failed read returns before `out` is assigned, so callers can tell it from NULL, which
  // succeeds with the empty text.
  auto text = stmt.optional_text(index);
  if (!text) return Error(text.error());
  out = text->value_or("");
  return {};
}

// The separator depends on the index, not on whether `out` is still empty, so an empty first item
// keeps its place: "" and "B" join to ", B". No items give the empty text.
std::string join(const std::vector<std::string>& items, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out.append(separator);
    out.append(items[i]);
  }
  return out;
}

// Good for a single build: the finished map is moved out at the end, and the trust id is held as a
// view, so the caller's text must outlive the object.
class Builder {
 public:
  Builder(sqlite3* conn, std::string_view trust_id, bool reveal) : conn_(conn), trust_id_(trust_id), reveal_(reveal) {}

  // The first failing step decides the error that is reported, so reordering the steps changes
  // which message a caller sees when several would fail.
  std::expected<PlaceholderValues, std::string> build() {
    if (auto r = grantors(); !r) return Error(r.error());
    primary_trustee();
    successor_trustee();
    if (auto r = co_trustees(); !r) return Error(r.error());
    if (auto r = insert_beneficiary_values(conn_, trust_id_, reveal_, values_); !r) return Error(r.error());
    insert_vesting_age(conn_, trust_id_, values_);
    protector();
    trust_row();
    if (auto r = total_asset_value(); !r) return Error(r.error());
    if (auto r = asset_allocation(); !r) return Error(r.error());
    return std::move(values_);
  }

 private:
  // A name put twice keeps the later value, unlike a plain insert, which would keep the earlier
  // one.
  void put(std::string_view name, std::string value) { values_.insert_or_assign(std::string(name), std::move(value)); }
  // Contact details go through here so that `reveal_` applies to them; names, powers and trust
  // fields are put directly, exactly as stored.
  void put_personal(std::string_view name, const std::string& stored) {
    put(name, printed_personal_value(stored, reveal_));
  }

  // With no grantors both name placeholders are present but empty, while the address and contact
  // placeholders are absent. The filler treats these differently: a present empty value prints
  // nothing, an absent one follows the unfilled rule.
  std::expected<void, std::string> grantors() {
    std::vector<std::string> ids, names;
    auto stmt = prepare_bound(conn_, kGrantorsSql, {trust_id_});
    if (!stmt) return Error(stmt.error());
    auto rows = visit_rows(*stmt, RowRule::Fail, [&](const Statement& row) -> std::expected<void, std::string> {
      auto id = row.text(0);
      if (!id) return Error(id.error());
      auto name = row.text(1);
      if (!name) return Error(name.error());
      std::string contact[5];
      for (int i = 0; i < 5; ++i)
        if (auto r = read_optional(row, 2 + i, contact[i]); !r) return r;
      ids.push_back(std::move(*id));
      names.push_back(std::move(*name));
      // Only the first grantor's details fill the grantor placeholders.
      if (!values_.contains("GRANTOR_ADDRESS")) {
        // This key doubles as the mark that a first grantor was seen. It is put even when the
        // address is empty, so a second grantor never supplies the details missing from the first.
        put_personal("GRANTOR_ADDRESS", contact[0]);
        put_personal("GRANTOR_CITY", contact[1]);
        put_personal("GRANTOR_STATE", contact[2]);
        put_personal("GRANTOR_ZIP", contact[3]);
        put_personal("GRANTOR_EMAIL", contact[4]);
      }
      return {};
    });
    if (!rows) return rows;

    std::vector<std::string> version_names;
    // The snapshot query is built only when there are ids to list; otherwise the names fall back
    // to the current grantors below.
    if (!ids.empty()) {
      std::string sql(kGrantorVersionNamesHead);
      // One marker per id, so three ids give "?,?,?"; the ids themselves are bound rather than
      // written into the SQL. SQLite numbers parameters from 1, hence the i + 1 in the binding
      // loop.
      for (std::size_t i = 0; i < ids.size(); ++i) sql.append(i ? ",?" : "?");
      sql.append(kGrantorVersionNamesTail);
      auto versions = Statement::prepare(conn_, sql);
      if (!versions) return Error(versions.error());
      for (std::size_t i = 0; i < ids.size(); ++i)
        if (auto bound = versions->bind_text(static_cast<int>(i + 1), ids[i]); !bound) return Error(bound.error());
      auto read = visit_rows(*versions, RowRule::Fail, [&](const Statement& row) -> std::expected<void, std::string> {
        auto name = row.text(0);
        if (!name) return Error(name.error());
        version_names.push_back(std::move(*name));
        return {};
      });
      if (!read) return read;
    }
    std::string grantor_names = join(names, ", ");
    // Must run before the next line, which moves `grantor_names` away; here it is only copied,
    // when there are no snapshot names.
    put("GRANTOR_VERSION_NAME", version_names.empty() ? grantor_names : join(version_names, ", "));
    put("GRANTOR_NAME", std::move(grantor_names));
    return {};
  }

  // Every failure here, no primary trustee included, leaves all of its names absent.
  void primary_trustee() {
    auto stmt = prepare_bound(conn_, kPrimaryTrusteeSql, {trust_id_});
    if (!stmt || !stmt->step_row()) return;
    auto name = stmt->text(0);
    if (!name) return;
    std::string fields[7];  // address, city, state, zip, email, phone, powers
    // All columns are read before the first put, so a failure halfway cannot leave a trustee with
    // only some of the values.
    for (int i = 0; i < 7; ++i)
      if (!read_optional(*stmt, 1 + i, fields[i])) return;
    put("TRUSTEE_NAME", std::move(*name));
    put_personal("TRUSTEE_ADDRESS", fields[0]);
    put_personal("TRUSTEE_CITY", fields[1]);
    put_personal("TRUSTEE_STATE", fields[2]);
    put_personal("TRUSTEE_ZIP", fields[3]);
    put_personal("TRUSTEE_EMAIL", fields[4]);
    put_personal("TRUSTEE_PHONE", fields[5]);
    // The power markers are matched in the stored text, never decrypted.
    const std::string& powers = fields[6];
    // A substring test: any powers text containing "distribution" selects the HEMS wording. Empty
    // or NULL powers select sole discretion here and the state-law bond sentence below.
    put("DISTRIBUTION_STANDARD",
        std::string(powers.find("distribution") != std::string::npos ? kHemsStandard : kDiscretionStandard));
    const bool bond_waived =
        powers.find("bond_waived") != std::string::npos || powers.find("no_bond") != std::string::npos;
    put("BOND_STATEMENT", std::string(bond_waived ? kBondWaived : kBondByLaw));
  }

  void successor_trustee() {
    if (auto name = successor_trustee_name(conn_, trust_id_)) put("SUCCESSOR_TRUSTEE_NAME", std::move(*name));
  }

  std::expected<void, std::string> co_trustees() {
    auto stmt = prepare_bound(conn_, kCoTrusteesSql, {trust_id_});
    if (!stmt) return Error(stmt.error());
    std::string names;
    auto rows = visit_rows(*stmt, RowRule::Fail, [&](const Statement& row) -> std::expected<void, std::string> {
      auto name = row.text(0);
      if (!name) return Error(name.error());
      if (!names.empty()) names.append(", ");
      names.append(*name);
      return {};
    });
    if (!rows) return rows;
    // Without co-trustees the value is the underscore blank itself, so it prints as a blank even
    // with a filler set to keep unfilled placeholders.
    put("CO_TRUSTEE_NAMES", names.empty() ? std::string(kPlaceholderBlank) : std::move(names));
    return {};
  }

  // The two lookups are independent: the powers may come from another protector than the name.
  void protector() {
    if (auto stmt = prepare_bound(conn_, kProtectorNameSql, {trust_id_}); stmt && stmt->step_row())
      if (auto name = stmt->text(0)) put("TRUST_PROTECTOR_NAME", std::move(*name));
    if (auto stmt = prepare_bound(conn_, kProtectorPowersSql, {trust_id_}); stmt && stmt->step_row())
      if (auto powers = stmt->text(0)) put("TRUST_PROTECTOR_POWERS", std::move(*powers));
  }

  void trust_row() {
    auto stmt = prepare_bound(conn_, kTrustSql, {trust_id_});
    if (!stmt || !stmt->step_row()) return;
    auto name = stmt->text(0);
    auto type = stmt->text(1);
    if (!name || !type) return;
    std::string state, effective_date, established_date;
    if (!read_optional(*stmt, 2, state) || !read_optional(*stmt, 3, effective_date) ||
        !read_optional(*stmt, 4, established_date))
      return;
    // The three flags are taken from the type before it is moved into the map below.
    const bool revocable = is_revocable_trust_type(*type);
    const bool charitable = *type == "charitable";
    const bool special_needs = *type == "special_needs";
    put("TRUST_NAME", std::move(*name));
    put("TRUST_TYPE", std::move(*type));
    // The state is copied here and moved on the next line; swapping the two without swapping the
    // move would store an emptied text.
    put("TRUST_STATE", state);
    put("GOVERNING_STATE", std::move(state));
    put("EFFECTIVE_DATE", std::move(effective_date));
    put("ESTABLISHED_DATE", std::move(established_date));
    put("REVOCABILITY_STATEMENT", revocable ? "revocable" : "irrevocable");
    put("REVOCABILITY_LANGUAGE", revocable ? "expressly retains" : "does not retain");
    put("REVOCABILITY_POWER", revocable ? "to amend, revoke, or terminate this Trust"
                                        : "to amend or modify this Trust only as provided in its terms");
    // For other trust types this name and the special-needs one stay absent, so the filler's
    // unfilled rule decides what shows.
    if (charitable) put("CHARITABLE_BENEFICIARY", std::string(kCharitableParagraph));
    if (special_needs) put("SPECIAL_NEEDS_BENEFICIARY", std::string(kSpecialNeedsParagraph));
  }

  std::expected<void, std::string> total_asset_value() {
    auto stmt = prepare_bound(conn_, kAssetSumSql, {trust_id_});
    if (!stmt) return Error(stmt.error());
    if (auto row = stmt->step_row(); !row) return row;
    // Read as a double and divided by 100: 123456 prints as $1234.56 without thousands separators,
    // -500 as $-5.00, and no assets as $0.00.
    auto sum = stmt->optional_double(0);
    if (!sum) return Error(sum.error());
    // Values are cents; the sign, when there is one, follows the dollar sign.
    put("TOTAL_ASSET_VALUE", fmt::format("${:.2f}", sum->value_or(0) / 100.0));
    return {};
  }

  // Builds one line per asset that has linked beneficiaries, such as "House: A, B", joined by line
  // feeds. Assets without links add no line, and if none has any the fixed sentence is used.
  std::expected<void, std::string> asset_allocation() {
    auto assets = prepare_bound(conn_, kAssetsSql, {trust_id_});
    if (!assets) return Error(assets.error());
    // One statement for every asset's links, re-bound per asset.
    auto links = Statement::prepare(conn_, kAssetBeneficiaryNamesSql);
    if (!links) return Error(links.error());
    std::vector<std::string> lines;
    auto rows = visit_rows(*assets, RowRule::Fail, [&](const Statement& asset) -> std::expected<void, std::string> {
      auto id = asset.text(0);
      if (!id) return Error(id.error());
      auto name = asset.text(1);
      if (!name) return Error(name.error());
      // SQLite refuses to bind a statement that has been stepped and not reset, so the reset must
      // come before the next asset's id is bound.
      if (auto reset = links->reset(); !reset) return reset;
      if (auto bound = links->bind_text(1, *id); !bound) return bound;
      std::string line;
      auto read = visit_rows(*links, RowRule::Fail, [&](const Statement& link) -> std::expected<void, std::string> {
        auto beneficiary = link.text(0);
        if (!beneficiary) return Error(beneficiary.error());
        // The asset's name is written only ahead of its first beneficiary, so `line` stays empty
        // when there are no links, which the check after the loop relies on.
        line.append(line.empty() ? *name + ": " : std::string(", "));
        line.append(*beneficiary);
        return {};
      });
      if (!read) return read;
      if (!line.empty()) lines.push_back(std::move(line));
      return {};
    });
    if (!rows) return rows;
    put("ASSET_ALLOCATION", lines.empty() ? std::string(kNoAllocation) : join(lines, "\n"));
    return {};
  }

  sqlite3* conn_;
  std::string_view trust_id_;
  bool reveal_;
  PlaceholderValues values_;
};

}  // namespace

std::expected<PlaceholderValues, std::string> build_placeholder_values(sqlite3* conn, std::string_view trust_id,
                                                                       bool reveal) {
  return Builder(conn, trust_id, reveal).build();
}

}  // namespace brindlemar

namespace brindlemar {

// Stores views of the names and values rather than copies, so changing or wiping a value in the
// map after this point also affects what fill() writes.
PlaceholderFiller::PlaceholderFiller(const PlaceholderValues& values, UnfilledPlaceholders unfilled,
                                     std::string_view skipped)
    : unfilled_(unfilled) {
  values_.reserve(values.size());
  for (const auto& [name, value] : values)
    if (skipped.empty() || name != skipped) values_.emplace(name, value);
}

std::string PlaceholderFiller::fill(std::string_view text) const {
  return replace_placeholders(text, [this](std::string_view name) -> std::optional<std::string_view> {
    // A value that is present but empty counts as found and replaces the placeholder with nothing;
    // only an absent or skipped name reaches the lines below.
    if (const auto it = values_.find(name); it != values_.end()) return it->second;
    if (unfilled_ == UnfilledPlaceholders::Blank) return kPlaceholderBlank;
    // No answer means the placeholder stays in the text as written, which is the Keep setting.
    return std::nullopt;
  });
}

}  // namespace brindlemar
