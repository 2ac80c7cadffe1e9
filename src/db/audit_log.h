// The one writer of audit entries. Runs under the caller's hold on the database lock; callers
// drop its result, so a failed audit write never fails the operation it records.
#pragma once

#include <expected>
#include <string>
#include <string_view>

struct sqlite3;

namespace brindlemar {

std::expected<int, std::string> log_audit(sqlite3* conn, std::string_view trust_id, std::string_view action,
                                          std::string_view entity_type, std::string_view entity_id,
                                          std::string_view details);

}  // namespace brindlemar
