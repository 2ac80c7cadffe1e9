// The numbered schema migrations; each one above the file's version is applied once, in order,
// and recorded in `schema_version`. Failures are ignored, as opening must go on.
#pragma once

struct sqlite3;

namespace brindlemar {

void apply_migrations(sqlite3* conn);

}  // namespace brindlemar
