#include "services/trust_service/audit_reads.h"

#include "db/statement.h"
#include "services/trust_service/record_rows.h"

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
  auto guard = db.lock();
  if (!guard) return std::unexpected(guard.error());
  const std::int64_t rows = limit.value_or(kDefaultLimit);

  auto stmt = Statement::prepare(guard->conn(), trust_id ? kTrustEntriesSql : kAllEntriesSql);
  if (!stmt) return std::unexpected(stmt.error());
  std::expected<void, std::string> bound;
  if (trust_id) {
    bound = stmt->bind_text(1, *trust_id);
    if (bound) bound = stmt->bind_int(2, rows);
  } else {
    bound = stmt->bind_int(1, rows);
  }
  if (!bound) return std::unexpected(bound.error());

  std::vector<AuditLog> entries;
  for (;;) {
    auto row = stmt->step();
    if (!row || *row == StepResult::Done) return entries;
    if (auto entry = read_record_row<AuditLog>(*stmt)) entries.push_back(std::move(*entry));
  }
}

}  // namespace brindlemar
