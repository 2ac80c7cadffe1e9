// The database's changes to its files, handed to the program's file change seam: a layer over
// SQLite's default file layer that reports each write, truncation and sync of a database file,
// each file it creates and each it deletes (a journal's at commit), and each flush of the folder
// that follows (after a journal's deletion, and at a new journal's first sync), and may fail any
// of them as the seam asks. The base layer's own folder flushes are switched off so this layer
// makes them itself, each as a change of its own, with the base layer's answers: a failed flush
// after a deletion answers SQLITE_IOERR_DIR_FSYNC, one at a journal's first sync is ignored.
// Installed only by the command host, only when a test asks for the seam, and before any
// connection is opened. The hook is plain functions so this layer need not know the file layer
// that counts. Thread-safe as the hook is.
#pragma once

#include <expected>
#include <string>

namespace brindlemar {

enum class DatabaseFileChange { Create, Write, Truncate, Sync, Delete, FlushFolder };

struct DatabaseFileChangeHook {
  // Before a change: 0 to make it, or the errno it fails with (ENOSPC is a full disk).
  int (*starts)(DatabaseFileChange change);
  // After it was made or refused by the system.
  void (*made)();
  // The folder holding `path` gained or lost the entry `path`; the folder holding `path` was flushed.
  void (*entry_changed)(const char* path);
  void (*folder_flushed)(const char* path);
};

// Makes the reporting layer SQLite's default file layer.
std::expected<void, std::string> route_database_file_changes(const DatabaseFileChangeHook& hook);

}  // namespace brindlemar
