#include "db/schema.h"

#include "db/statement.h"

namespace brindlemar {

// Placeholder until the full schema lands.
std::expected<void, std::string> create_schema(sqlite3* conn) {
  return execute_batch(conn, R"sql(
CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY, value TEXT NOT NULL);
)sql");
}

}  // namespace brindlemar
