#include "services/trust_service/audit_reads.h"

#include "db/record_rows.h"
#include "db/statement.h"

namespace brindlemar {

namespace {

constexpr std::string_view kAllEntriesSql =
    "SELECT id, trust_id, action, entity_type, entity_id, details, timestamp FROM audit_logs "
    "ORDER BY timestamp DESC LIMIT ?1";
constexpr std::string_view kTrustEntriesSql =
    "SELECT id, trust_id, action, entity_type, entity_id, details, timestamp FROM audit_logs WHERE trust_id = ?1 "
    "ORDER BY timestamp DESC LIMIT ?2";

constexpr std::uint32_t kDefaultLimit = 100;

}  // namespace

std::expected<std::vector<AuditLog>, std::string> get_audit_logs(Database& db, std::optional<std::string> trust_id,
                                                                 std::optional<std::uint32_t> limit) {
  const std::int64_t rows = limit.value_or(kDefaultLimit);
  return db.read([&](sqlite3* conn) -> std::expected<std::vector<AuditLog>, std::string> {
    auto stmt = trust_id ? prepare_bound(conn, kTrustEntriesSql, {*trust_id, rows})
                         : prepare_bound(conn, kAllEntriesSql, {rows});
    if (!stmt) return std::unexpected(stmt.error());
    // An entry that cannot be read is left out, and a failing step ends the list: the log is
    // shown with what can be read.
    return read_record_rows<AuditLog>(*stmt, RowRule::SkipAndStop);
  });
}

}  // namespace brindlemar
