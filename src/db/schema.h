// The CREATE script of the base tables, run as one batch each time the database opens.
#pragma once

#include <expected>
#include <string>

struct sqlite3;

namespace brindlemar {

std::expected<void, std::string> create_schema(sqlite3* conn);

}  // namespace brindlemar
