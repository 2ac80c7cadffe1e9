// Reading the audit log for the page's audit screen: newest entries first.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "db/database.h"
#include "models/document.h"

namespace brindlemar {

// At most `limit` entries (100 when absent), of one trust when `trust_id` is given. Rows that
// cannot be read (a NULL details) are left out; a failed step ends the list where it is.
std::expected<std::vector<AuditLog>, std::string> get_audit_logs(Database& db, std::optional<std::string> trust_id,
                                                                 std::optional<std::uint32_t> limit);

}  // namespace brindlemar
