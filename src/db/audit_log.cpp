#include "db/audit_log.h"

#include <exception>

#include "db/statement.h"
#include "models/timestamp.h"
#include "models/uuid.h"

namespace brindlemar {

std::expected<int, std::string> log_audit(sqlite3* conn, std::string_view trust_id, std::string_view action,
                                          std::string_view entity_type, std::string_view entity_id,
                                          std::string_view details) {
  // The random source failing must not turn an audit write into an exception in the caller.
  std::string id;
  try {
    id = new_uuid_v4();
  } catch (const std::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
  const std::string timestamp = now_rfc3339();
  return execute(conn,
                 "INSERT INTO audit_logs (id, trust_id, action, entity_type, entity_id, details, timestamp) "
                 "VALUES (?, ?, ?, ?, ?, ?, ?)",
                 {id, trust_id, action, entity_type, entity_id, details, timestamp});
}

}  // namespace brindlemar
