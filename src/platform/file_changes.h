// Every change this program makes to a file or a folder passes through here: the creation of a
// file, a write, a truncation, the flush of a file or of a folder, a rename, a link, an unlink,
// the making and the removal of a folder. The database's own file layer reports its changes here
// as well (the command host routes them, db/database_file_changes.h).
//
// A seam for crash and error tests in the manner of SQLite's own: once a test installs it, the
// changes are counted from 1 on, and the Nth either ends the process at once right after it is
// made (std::_Exit with kFileChangeStopExitCode: no handlers, no flushing, as a kill would) or
// fails without being made, with EIO (ENOSPC for a write). The seam also keeps, per folder, whether
// an entry it gained, lost or renamed has been flushed since, and reports at each reply the folders
// that were not, so a test can hold that a success reply is durable; and per file, whether its data
// was flushed since it was last written or truncated, and reports a rename (or a swap) that puts a
// file with unflushed data under a name, and at each reply the files still unflushed. A test may
// also have every swap of two names refused with EINVAL, as FUSE and network file systems refuse
// it, so the way without one is taken.
//
// Without a test's request a change costs one relaxed atomic load. The wrappers below have the
// system calls' own contract (-1 with errno on failure). Thread-safe.
//
// Left out: the headless host's plug-in record (--plugin-log), the test's own file of what the
// scripted dialogs were asked, and the seam's trace file.
#pragma once

#include <fcntl.h>
#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brindlemar {

enum class FileChange {
  Create,
  Write,
  Truncate,
  FlushFile,
  FlushFolder,
  Rename,
  Exchange,
  Link,
  Unlink,
  MakeFolder,
  RemoveFolder,
};

// "create", "write", ... as the trace prints them.
std::string_view file_change_name(FileChange change);

// The exit code of a process the seam ended.
inline constexpr int kFileChangeStopExitCode = 86;

// The variables the command host reads at start-up.
// "kill:N" or "fail:N": what happens at the Nth change; "noexchange": every swap of two names is
// refused with EINVAL and is no change. Both may be given, separated by commas, and so may more
// than one "fail:N", for a failure that meets a second one on its way back.
inline constexpr const char* kFileChangeFaultVariable = "BRINDLEMAR_TEST_FILE_CHANGE_FAULT";
// K: the changes are counted (and folders watched) only once K replies have been written, so the
// requests that set a test's scene (reading the lock state, unlocking) come first. Default 0.
inline constexpr const char* kFileChangeFromReplyVariable = "BRINDLEMAR_TEST_FILE_CHANGE_FROM_REPLY";
// A file the seam appends its trace to: "reached <change> <n>" when the Nth change is met, and
// before each reply once counting, "reply <changes so far>" followed by " unflushed <dev>:<inode>"
// for each folder that gained, lost or renamed an entry and was not flushed after it and
// " unflushed-file <dev>:<inode>" for each file written since counting began whose data was not
// flushed after its last write; and "renamed-unflushed <dev>:<inode>" when a rename, a swap or a
// link gives such a file a new name.
inline constexpr const char* kFileChangeTraceVariable = "BRINDLEMAR_TEST_FILE_CHANGE_TRACE";
// The older form, N: "kill:N".
inline constexpr const char* kStopAfterWritesVariable = "BRINDLEMAR_TEST_STOP_AFTER_WRITES";

enum class FileChangeFault { Kill, Fail };

struct FileChangeSeam {
  FileChangeFault fault = FileChangeFault::Kill;
  std::uint64_t at = 0;                     // the change the fault falls on, from 1; 0: none, only counting
  std::vector<std::uint64_t> also_failing;  // further changes that fail, after a "fail:N"
  std::uint64_t from_reply = 0;             // counting starts once this many replies were written
  bool no_exchange = false;                 // every swap answers EINVAL
  std::filesystem::path trace;              // empty: no trace
};

// The seam as the environment asks for it, or nothing when no variable is set.
std::expected<std::optional<FileChangeSeam>, std::string> file_change_seam_from_environment();

// Installs the seam; once only, before any file is changed.
std::expected<void, std::string> install_file_change_seam(const FileChangeSeam& seam);

// Called before each reply is written: the trace's reply line, and the start of the count.
void file_changes_before_reply();

// For a layer whose changes another library makes (the database's): a change about to be made is
// counted here; 0 means make it, anything else is the errno it must fail with. Once it is made (or
// the system refused it), `file_change_made` ends the process if it was the Nth of a kill.
int file_change_starts(FileChange change);
void file_change_made();
// The folder holding `path` gained, lost or renamed an entry; the folder holding `path` was flushed.
void note_entry_changed(const char* path);
void note_folder_flushed(const char* path);

// The system calls that change files, through the seam. `open_at` counts a creation only when
// it makes the file.
int open_at(int folder, const char* name, int flags, mode_t mode = 0);
ssize_t write_some(int fd, const void* bytes, std::size_t size);
int truncate_file(int fd, off_t size);
int flush_file_data(int fd);  // fdatasync
int flush_fd(int fd);         // fsync, of a file or a folder
int rename_at(int from_folder, const char* from, int to_folder, const char* to);
// Swaps two names atomically (renameat2's RENAME_EXCHANGE); EINVAL where the file system cannot.
int exchange_at(int from_folder, const char* from, int to_folder, const char* to);
int link_at(int from_folder, const char* from, int to_folder, const char* to);
int unlink_at(int folder, const char* name);
int make_folder_at(int folder, const char* name, mode_t mode);
int remove_folder_at(int folder, const char* name);

// The same by path.
inline int rename_path(const char* from, const char* to) { return rename_at(AT_FDCWD, from, AT_FDCWD, to); }
inline int unlink_path(const char* path) { return unlink_at(AT_FDCWD, path); }
inline int make_folder(const char* path, mode_t mode) { return make_folder_at(AT_FDCWD, path, mode); }
inline int remove_folder(const char* path) { return remove_folder_at(AT_FDCWD, path); }

// Makes each missing folder of `path` in turn, as the umask allows `mode`, as
// std::filesystem::create_directories does; 0 or -1 with errno.
int make_missing_folders(const std::filesystem::path& path, mode_t mode = 0777);

}  // namespace brindlemar
