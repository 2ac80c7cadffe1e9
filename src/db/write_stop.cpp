/*
 * Wraps SQLite's default file layer in one that forwards every call and counts the calls that
 * alter files. `stop_after_database_writes` finds the base layer, stores the count and registers
 * the wrapper as default, in that order, since the forwarding functions read `base_vfs` and
 * `changes_left` with no check of their own. Each open then builds a `StopFile` whose methods pass
 * calls to the base file behind it. One counter serves all files and connections together.
 */
#include "db/write_stop.h"

#include <sqlite3.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>

namespace brindlemar {

namespace {

// Shared by every open file, hence atomic: of several threads making changes at once, exactly one
// sees the value 1.
std::atomic<std::uint64_t> changes_left{0};
// Set once, before the layer is registered; non-null also marks the seam as installed.
sqlite3_vfs* base_vfs = nullptr;

// Counts one change that has just been made; the last one allowed ends the process at once, as
// a kill would, without flushing or unwinding anything.
void changed() {
  // `fetch_sub` returns the value before the subtraction. With 3 changes allowed the calls see 3,
  // 2 and 1, and the third ends the process, its change already handed to the base layer.
  if (changes_left.fetch_sub(1) == 1) std::_Exit(kWriteStopExitCode);
}

// A file of the seam: our methods first, the base layer's file after them.
struct StopFile {
  // Must stay the first member: SQLite holds a pointer to this part, and the casts back to
  // `StopFile` rely on both having one address.
  sqlite3_file base;  // pMethods points at kStopMethods
  // The base file begins right after this object, in the same block, which SQLite allocates with
  // the `szOsFile` bytes set at installation.
  sqlite3_file* inner() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

sqlite3_file* inner(sqlite3_file* file) { return reinterpret_cast<StopFile*>(file)->inner(); }

int stop_close(sqlite3_file* f) {
  const int rc = inner(f)->pMethods->xClose(inner(f));
  // Null methods mark the file as closed, so SQLite will not call into it again.
  f->pMethods = nullptr;
  return rc;
}
int stop_read(sqlite3_file* f, void* buffer, int amount, sqlite3_int64 offset) {
  return inner(f)->pMethods->xRead(inner(f), buffer, amount, offset);
}
int stop_write(sqlite3_file* f, const void* buffer, int amount, sqlite3_int64 offset) {
  const int rc = inner(f)->pMethods->xWrite(inner(f), buffer, amount, offset);
  // Comes after the base write, so the stop leaves that write in the file; counting first would
  // lose the Nth change. The count goes down whatever `rc` is.
  changed();
  return rc;
}
int stop_truncate(sqlite3_file* f, sqlite3_int64 size) {
  const int rc = inner(f)->pMethods->xTruncate(inner(f), size);
  changed();
  return rc;
}
int stop_sync(sqlite3_file* f, int flags) {
  const int rc = inner(f)->pMethods->xSync(inner(f), flags);
  changed();
  return rc;
}
int stop_file_size(sqlite3_file* f, sqlite3_int64* size) { return inner(f)->pMethods->xFileSize(inner(f), size); }
int stop_lock(sqlite3_file* f, int level) { return inner(f)->pMethods->xLock(inner(f), level); }
int stop_unlock(sqlite3_file* f, int level) { return inner(f)->pMethods->xUnlock(inner(f), level); }
int stop_check_reserved(sqlite3_file* f, int* out) { return inner(f)->pMethods->xCheckReservedLock(inner(f), out); }
int stop_file_control(sqlite3_file* f, int op, void* arg) {
  return inner(f)->pMethods->xFileControl(inner(f), op, arg);
}
int stop_sector_size(sqlite3_file* f) { return inner(f)->pMethods->xSectorSize(inner(f)); }
int stop_device(sqlite3_file* f) { return inner(f)->pMethods->xDeviceCharacteristics(inner(f)); }

// Version 1 only: SQLite then uses neither shared memory (no WAL) nor memory-mapped reads, so
// every change passes through the methods above.
constexpr sqlite3_io_methods kStopMethods = {
    1,
    stop_close,
    stop_read,
    stop_write,
    stop_truncate,
    stop_sync,
    stop_file_size,
    stop_lock,
    stop_unlock,
    stop_check_reserved,
    stop_file_control,
    stop_sector_size,
    stop_device,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

// Neither name nor flags are examined, so journals and temporary files opened through this layer
// are counted like the database itself.
int stop_open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* out_flags) {
  auto* stop = reinterpret_cast<StopFile*>(file);
  // Cleared first so that a failed open, which leaves the inner methods null, also leaves the
  // outer ones null.
  stop->base.pMethods = nullptr;
  const int rc = base_vfs->xOpen(base_vfs, name, stop->inner(), flags, out_flags);
  // SQLite closes a file through its methods only when they are set.
  if (stop->inner()->pMethods != nullptr) stop->base.pMethods = &kStopMethods;
  return rc;
}
int stop_delete(sqlite3_vfs*, const char* name, int sync_dir) {
  // The base layer receives its own `base_vfs`, not the wrapper, because its functions may read
  // data kept in their own structure.
  const int rc = base_vfs->xDelete(base_vfs, name, sync_dir);
  changed();
  return rc;
}
int stop_access(sqlite3_vfs*, const char* name, int flags, int* out) {
  return base_vfs->xAccess(base_vfs, name, flags, out);
}
int stop_full_pathname(sqlite3_vfs*, const char* name, int size, char* out) {
  return base_vfs->xFullPathname(base_vfs, name, size, out);
}
void* stop_dl_open(sqlite3_vfs*, const char* name) { return base_vfs->xDlOpen(base_vfs, name); }
void stop_dl_error(sqlite3_vfs*, int size, char* out) { base_vfs->xDlError(base_vfs, size, out); }
void (*stop_dl_sym(sqlite3_vfs*, void* handle, const char* name))(void) {
  return base_vfs->xDlSym(base_vfs, handle, name);
}
void stop_dl_close(sqlite3_vfs*, void* handle) { base_vfs->xDlClose(base_vfs, handle); }
int stop_randomness(sqlite3_vfs*, int size, char* out) { return base_vfs->xRandomness(base_vfs, size, out); }
int stop_sleep(sqlite3_vfs*, int microseconds) { return base_vfs->xSleep(base_vfs, microseconds); }
int stop_current_time(sqlite3_vfs*, double* out) { return base_vfs->xCurrentTime(base_vfs, out); }
int stop_last_error(sqlite3_vfs*, int size, char* out) { return base_vfs->xGetLastError(base_vfs, size, out); }
int stop_current_time_int64(sqlite3_vfs*, sqlite3_int64* out) { return base_vfs->xCurrentTimeInt64(base_vfs, out); }

// Static and not const: SQLite keeps the pointer and links the structure into its list of layers.
// Version 2 adds the 64-bit clock; the three system-call hooks of version 3 stay null.
sqlite3_vfs stop_vfs = {
    2,
    0,  // szOsFile, set once the base layer is known
    0,  // mxPathname, likewise
    nullptr,
    "brindlemar-write-stop",
    nullptr,
    stop_open,
    stop_delete,
    stop_access,
    stop_full_pathname,
    stop_dl_open,
    stop_dl_error,
    stop_dl_sym,
    stop_dl_close,
    stop_randomness,
    stop_sleep,
    stop_current_time,
    stop_last_error,
    stop_current_time_int64,
    nullptr,
    nullptr,
    nullptr,
};

}  // namespace

std::expected<void, std::string> stop_after_database_writes(std::uint64_t changes) {
  if (changes == 0) return std::unexpected(std::string("the count of changes must be at least 1"));
  // A second installation would find the wrapper itself as the default layer, and each call would
  // then forward to itself without end.
  if (base_vfs != nullptr) return std::unexpected(std::string("the write stop is already installed"));
  if (sqlite3_initialize() != SQLITE_OK) return std::unexpected(std::string("SQLite could not start"));
  // A null name asks for the current default, so this must run before the registration below.
  base_vfs = sqlite3_vfs_find(nullptr);
  if (base_vfs == nullptr || base_vfs->iVersion < 2)
    return std::unexpected(std::string("SQLite has no default file layer to wrap"));
  // Room for both halves of a file: with an 8-byte `StopFile` and a base file of 120 bytes, SQLite
  // allocates 128.
  stop_vfs.szOsFile = static_cast<int>(sizeof(StopFile)) + base_vfs->szOsFile;
  stop_vfs.mxPathname = base_vfs->mxPathname;
  // Stored before registration; a change counted while this is still 0 would wrap the counter and
  // not stop.
  changes_left.store(changes);
  // The 1 makes it the default for connections opened from now on; those already open keep their
  // old layer.
  if (sqlite3_vfs_register(&stop_vfs, 1) != SQLITE_OK)
    return std::unexpected(std::string("the write stop could not be installed"));
  return {};
}

}  // namespace brindlemar
