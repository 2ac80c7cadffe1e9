#include "db/database_file_changes.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <string>

namespace brindlemar {

namespace {

DatabaseFileChangeHook hook{};
sqlite3_vfs* base_vfs = nullptr;

// A file of the layer: our methods first, the base layer's file after them.
struct StopFile {
  sqlite3_file base;  // pMethods points at kStopMethods
  // SQLite keeps the name it opened a file with until the file is closed.
  const char* name;
  // A journal's folder is flushed at the journal's first sync.
  bool folder_flush_pending;
  sqlite3_file* inner() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

StopFile* stop_file(sqlite3_file* file) { return reinterpret_cast<StopFile*>(file); }

// Runs one change through the hook: SQLite's code for a failure, or the base layer's answer.
template <typename Call>
int changed(DatabaseFileChange change, int failed_code, Call&& call) {
  if (const int error = hook.starts(change); error != 0) return error == ENOSPC ? SQLITE_FULL : failed_code;
  const int rc = call();
  hook.made();
  return rc;
}

sqlite3_file* inner(sqlite3_file* file) { return reinterpret_cast<StopFile*>(file)->inner(); }

// Stands in for the base layer's opening of a file's folder: a folder it cannot open makes it
// skip its flush, which this layer then makes as a change of its own.
int no_folder(const char*, int* fd) {
  *fd = -1;
  return SQLITE_CANTOPEN;
}

// Flushes the folder holding `path` as the base layer would (fdatasync), through the hook:
// true when flushed or when the folder cannot be opened (the base layer then skips it too).
bool flush_folder_of(const char* path) {
  const std::string text(path);
  const std::size_t slash = text.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string(".")
                             : slash == 0               ? std::string("/")
                                                        : text.substr(0, slash);
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return true;
  const bool flushed = hook.starts(DatabaseFileChange::FlushFolder) == 0 && ::fdatasync(fd) == 0;
  hook.made();
  ::close(fd);
  if (flushed) hook.folder_flushed(path);
  return flushed;
}

int stop_close(sqlite3_file* f) {
  const int rc = inner(f)->pMethods->xClose(inner(f));
  f->pMethods = nullptr;
  return rc;
}
int stop_read(sqlite3_file* f, void* buffer, int amount, sqlite3_int64 offset) {
  return inner(f)->pMethods->xRead(inner(f), buffer, amount, offset);
}
int stop_write(sqlite3_file* f, const void* buffer, int amount, sqlite3_int64 offset) {
  return changed(DatabaseFileChange::Write, SQLITE_IOERR_WRITE,
                 [&] { return inner(f)->pMethods->xWrite(inner(f), buffer, amount, offset); });
}
int stop_truncate(sqlite3_file* f, sqlite3_int64 size) {
  return changed(DatabaseFileChange::Truncate, SQLITE_IOERR_TRUNCATE,
                 [&] { return inner(f)->pMethods->xTruncate(inner(f), size); });
}
int stop_sync(sqlite3_file* f, int flags) {
  const int rc =
      changed(DatabaseFileChange::Sync, SQLITE_IOERR_FSYNC, [&] { return inner(f)->pMethods->xSync(inner(f), flags); });
  StopFile* file = stop_file(f);
  if (rc == SQLITE_OK && file->folder_flush_pending) {
    // The base layer ignores a failure of this flush, and so does this layer: the answer stays
    // the base layer's.
    file->folder_flush_pending = false;
    (void)flush_folder_of(file->name);
  }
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

int stop_open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* out_flags) {
  auto* stop = reinterpret_cast<StopFile*>(file);
  stop->base.pMethods = nullptr;
  stop->name = name;
  stop->folder_flush_pending = false;
  auto open = [&] { return base_vfs->xOpen(base_vfs, name, stop->inner(), flags, out_flags); };
  // A named file that is not there yet is made by this open; a nameless one is a temporary file
  // the base layer unlinks at once.
  struct stat st {};
  const bool creates =
      name != nullptr && (flags & SQLITE_OPEN_CREATE) != 0 && ::stat(name, &st) != 0 && errno == ENOENT;
  const int rc = creates ? changed(DatabaseFileChange::Create, SQLITE_CANTOPEN, open) : open();
  // SQLite closes a file through its methods only when they are set.
  if (stop->inner()->pMethods != nullptr) stop->base.pMethods = &kStopMethods;
  if (rc == SQLITE_OK && creates) hook.entry_changed(name);
  // The base layer flushes a journal's folder at its first sync whenever it was opened to be
  // created, whether or not it was there.
  constexpr int kJournals = SQLITE_OPEN_MAIN_JOURNAL | SQLITE_OPEN_SUPER_JOURNAL | SQLITE_OPEN_WAL;
  stop->folder_flush_pending = rc == SQLITE_OK && name != nullptr && (flags & SQLITE_OPEN_CREATE) != 0 &&
                               (flags & kJournals) != 0 && (flags & SQLITE_OPEN_DELETEONCLOSE) == 0;
  return rc;
}
int stop_delete(sqlite3_vfs*, const char* name, int sync_dir) {
  const int rc = changed(DatabaseFileChange::Delete, SQLITE_IOERR_DELETE,
                         [&] { return base_vfs->xDelete(base_vfs, name, sync_dir); });
  if (rc != SQLITE_OK) return rc;
  hook.entry_changed(name);
  // The file is gone: a failed flush leaves the deletion in place, only unconfirmed.
  if ((sync_dir & 1) != 0 && !flush_folder_of(name)) return SQLITE_IOERR_DIR_FSYNC;
  return SQLITE_OK;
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

sqlite3_vfs stop_vfs = {
    2,
    0,  // szOsFile, set once the base layer is known
    0,  // mxPathname, likewise
    nullptr,
    "brindlemar-file-changes",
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

std::expected<void, std::string> route_database_file_changes(const DatabaseFileChangeHook& routed) {
  if (base_vfs != nullptr) return std::unexpected(std::string("the database's file changes are already routed"));
  if (sqlite3_initialize() != SQLITE_OK) return std::unexpected(std::string("SQLite could not start"));
  base_vfs = sqlite3_vfs_find(nullptr);
  if (base_vfs == nullptr || base_vfs->iVersion < 2)
    return std::unexpected(std::string("SQLite has no default file layer to wrap"));
  stop_vfs.szOsFile = static_cast<int>(sizeof(StopFile)) + base_vfs->szOsFile;
  stop_vfs.mxPathname = base_vfs->mxPathname;
  hook = routed;
  if (base_vfs->iVersion < 3 || base_vfs->xSetSystemCall == nullptr ||
      base_vfs->xSetSystemCall(base_vfs, "openDirectory", reinterpret_cast<sqlite3_syscall_ptr>(&no_folder)) !=
          SQLITE_OK)
    return std::unexpected(std::string("the database's folder flushes could not be routed"));
  if (sqlite3_vfs_register(&stop_vfs, 1) != SQLITE_OK)
    return std::unexpected(std::string("the database's file changes could not be routed"));
  return {};
}

}  // namespace brindlemar
