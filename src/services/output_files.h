// What every file the program writes must leave alone, read from the open database: the data
// folder that holds the database file, and the file of every document. The exports and backups
// pass it to the file writer, which refuses such a target.
#pragma once

#include <sqlite3.h>

#include "platform/files.h"

namespace brindlemar {

// Without a database file (an in-memory database) there is no data folder to guard.
WriteGuards write_guards(sqlite3* conn);

}  // namespace brindlemar
