// The built-in clause-template catalogue, seeded when the `templates` table is empty.
#pragma once

struct sqlite3;

namespace brindlemar {

void seed_templates(sqlite3* conn);

}  // namespace brindlemar
