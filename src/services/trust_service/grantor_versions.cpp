/*
 * Copies a grantor's details into numbered version rows and copies a version back over the
 * grantor. The snapshot is the shared step: creating a version runs it alone, and restoring runs
 * it before the overwrite, so the replaced details can be brought back later. Both look up the
 * grantor's trust first and work inside one db.write. Values move between the two tables as
 * stored, without being encrypted or decrypted; the listing decrypts only the copies it returns.
 */
#include "services/trust_service/grantor_versions.h"

#include <limits>

#include <fmt/format.h>

#include "db/audit_log.h"
#include "db/record_rows.h"
#include "db/rows.h"
#include "db/statement.h"
#include "models/timestamp.h"
#include "models/uuid.h"
#include "services/terms_service/terms_regeneration.h"
#include "services/trust_service/personal_fields.h"
#include "services/trust_service/trust_records.h"

namespace brindlemar {

namespace {

// COALESCE turns the NULL that MAX gives for a grantor without versions into 0, so the first
// version is numbered 1.
constexpr std::string_view kMaxVersionSql =
    "SELECT COALESCE(MAX(version), 0) FROM grantor_versions WHERE grantor_id = ?";
// The column order is fixed by the reader in snapshot_grantor_version: name first, then the seven
// details in the order of its `rest` array.
constexpr std::string_view kGrantorDetailsSql =
    "SELECT name, address, city, state, zip, email, phone, conditions FROM grantors WHERE id = ?";
constexpr std::string_view kInsertVersionSql =
    "INSERT INTO grantor_versions (id, grantor_id, version, name, address, city, state, zip, email, phone, "
    "conditions, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)";
constexpr std::string_view kGrantorTrustSql = "SELECT trust_id FROM grantors WHERE id = ?";
constexpr std::string_view kListGrantorVersionsSql =
    "SELECT id, grantor_id, version, name, address, city, state, zip, email, phone, conditions, created_at "
    "FROM grantor_versions WHERE grantor_id = ? ORDER BY version DESC";
constexpr std::string_view kLoadGrantorVersionSql =
    "SELECT id, grantor_id, version, name, address, city, state, zip, email, phone, conditions, created_at "
    "FROM grantor_versions WHERE id = ?";
// ?1 to ?8 are filled by bind_details, so these columns must stay in the order of its `values`
// array.
constexpr std::string_view kRestoreGrantorSql =
    "UPDATE grantors SET name=?1,address=?2,city=?3,state=?4,zip=?5,email=?6,phone=?7,conditions=?8,"
    "updated_at=?9 WHERE id=?10";

// Any error of the lookup gets the "Grantor not found" prefix, with its own text kept after it.
std::expected<std::string, std::string> grantor_trust(sqlite3* conn, std::string_view grantor_id) {
  auto trust_id = query_value<std::string>(conn, kGrantorTrustSql, {grantor_id});
  if (!trust_id) return std::unexpected(fmt::format("Grantor not found: {}", trust_id.error()));
  return trust_id;
}

// The eight copied values of a version, bound from `first` on.
std::expected<void, std::string> bind_details(Statement& stmt, int first, const GrantorVersion& v) {
  // This order must match the placeholders of both statements that use it: from 4 the INSERT gets
  // name at ?4 and conditions at ?11, from 1 the restoring UPDATE gets them at ?1 and ?8.
  const std::optional<std::string>* values[] = {&v.name, &v.address, &v.city,  &v.state,
                                                &v.zip,  &v.email,   &v.phone, &v.conditions};
  for (int i = 0; i < 8; ++i)
    if (auto b = stmt.bind_optional_text(first + i, *values[i]); !b) return b;
  return {};
}

}  // namespace

std::expected<GrantorVersion, std::string> snapshot_grantor_version(sqlite3* conn, std::string_view grantor_id,
                                                                    std::string_view trust_id) {
  GrantorVersion version;
  version.created_at = now_rfc3339();

  // A number that cannot be read must not be guessed: numbering it 1 would give the grantor two
  // versions with the same number.
  auto highest = query_value<std::int32_t>(conn, kMaxVersionSql, {grantor_id});
  if (!highest) return std::unexpected(highest.error());
  // Adding 1 to the largest 32-bit value would overflow, so the snapshot is refused; the sum is
  // made in 64 bits so that the message can show 2147483648.
  if (*highest == std::numeric_limits<std::int32_t>::max())
    return std::unexpected(fmt::format("Integer {} out of range at index 0", static_cast<std::int64_t>(*highest) + 1));
  version.version = *highest + 1;

  // The name is read as required text although the version's field is optional; the other details
  // may be absent and are then copied as absent.
  auto details = read_first_row(
      conn, kGrantorDetailsSql, {grantor_id}, [&](const Statement& s) -> std::expected<void, std::string> {
        auto name = s.text(0);
        if (!name) return std::unexpected(name.error());
        version.name = std::move(*name);
        std::optional<std::string>* rest[] = {&version.address, &version.city,  &version.state,     &version.zip,
                                              &version.email,   &version.phone, &version.conditions};
        // Column 0 is the name, so rest[0], the address, comes from column 1 and rest[6], the
        // conditions, from column 7.
        for (int i = 0; i < 7; ++i) {
          auto value = s.optional_text(i + 1);
          if (!value) return std::unexpected(value.error());
          *rest[i] = std::move(*value);
        }
        return {};
      });
  if (!details) return std::unexpected(details.error());

  version.id = new_uuid_v4();
  version.grantor_id = std::string(grantor_id);

  auto stmt = Statement::prepare(conn, kInsertVersionSql);
  if (!stmt) return std::unexpected(stmt.error());
  // Each bind runs only if the ones before it succeeded, so `bound` ends up holding the first
  // error and the INSERT never runs with a value missing.
  std::expected<void, std::string> bound = stmt->bind_text(1, version.id);
  if (bound) bound = stmt->bind_text(2, version.grantor_id);
  if (bound) bound = stmt->bind_int(3, version.version);
  if (bound) bound = bind_details(*stmt, 4, version);
  if (bound) bound = stmt->bind_text(12, version.created_at);
  if (!bound) return std::unexpected(bound.error());
  if (auto inserted = stmt->execute(); !inserted) return std::unexpected(inserted.error());

  (void)log_audit(conn, trust_id, "create", "grantor_version", version.id,
                  fmt::format("Created grantor version {}", version.version));
  return version;
}

std::expected<GrantorVersion, std::string> create_grantor_version(Database& db, std::string grantor_id) {
  return db.write([&](sqlite3* conn) -> std::expected<GrantorVersion, std::string> {
    // Looking up the trust first also makes an unknown grantor fail before a version is written.
    auto trust_id = grantor_trust(conn, grantor_id);
    if (!trust_id) return std::unexpected(trust_id.error());
    return snapshot_grantor_version(conn, grantor_id, *trust_id);
  });
}

std::expected<std::vector<GrantorVersion>, std::string> get_grantor_versions(Database& db, std::string grantor_id,
                                                                             std::string entity_type) {
  return db.read([&](sqlite3* conn) -> std::expected<std::vector<GrantorVersion>, std::string> {
    auto stmt = prepare_bound(conn, kListGrantorVersionsSql, {grantor_id});
    if (!stmt) return std::unexpected(stmt.error());
    auto versions = read_record_rows<GrantorVersion>(*stmt);
    if (!versions) return std::unexpected(versions.error());
    // `entity_type` selects which fields are decrypted; a key without personal fields leaves the
    // versions as stored, and so does a missing encryption key, without failing the listing.
    for (GrantorVersion& version : *versions) version = decrypt_entity_record(entity_type, std::move(version));
    return versions;
  });
}

std::expected<GrantorVersion, std::string> restore_grantor_version(Database& db, std::string version_id) {
  // Taken once, so the grantor and its trust get the same `updated_at`.
  const std::string now = now_rfc3339();
  // The snapshot of the details about to be overwritten, the restored details, the trust's
  // `updated_at`, its terms and the audit entry commit together.
  return db.write([&](sqlite3* conn) -> std::expected<GrantorVersion, std::string> {
    auto version = read_first_row(conn, kLoadGrantorVersionSql, {version_id}, read_record_row<GrantorVersion>);
    if (!version) return std::unexpected(version.error());
    auto trust_id = grantor_trust(conn, version->grantor_id);
    if (!trust_id) return std::unexpected(trust_id.error());

    // This must come before the UPDATE, or the snapshot would copy the restored details and the
    // current ones would be lost. Restoring version 1 of a grantor whose highest version is 3
    // first saves the current details as version 4, then writes version 1's details to the
    // grantor; the row of version 1 stays.
    if (auto kept = snapshot_grantor_version(conn, version->grantor_id, *trust_id); !kept)
      return std::unexpected(kept.error());

    auto stmt = Statement::prepare(conn, kRestoreGrantorSql);
    if (!stmt) return std::unexpected(stmt.error());
    std::expected<void, std::string> bound = bind_details(*stmt, 1, *version);
    if (bound) bound = stmt->bind_text(9, now);
    if (bound) bound = stmt->bind_text(10, version->grantor_id);
    if (!bound) return std::unexpected(bound.error());
    if (auto updated = stmt->execute(); !updated) return std::unexpected(updated.error());

    if (auto touched = touch_trust(conn, *trust_id, now); !touched) return std::unexpected(touched.error());
    (void)auto_regenerate_terms(conn, *trust_id);
    (void)log_audit(conn, *trust_id, "restore", "grantor_version", version_id,
                    fmt::format("Restored grantor {} to version {}", version->grantor_id, version->version));
    // The answer is the version that was restored, not the new snapshot, and its personal fields
    // are still as stored.
    return version;
  });
}

}  // namespace brindlemar
