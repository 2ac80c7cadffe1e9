#include "db/migrations.h"

namespace brindlemar {

void apply_migrations(sqlite3*) {}

}  // namespace brindlemar
