// Writing the files the program exports. A file is never written in place: the new content goes
// into a temporary file in the target's folder, is flushed to disk and then renamed over the
// target, and the folder is flushed after the rename, so a failure or a crash at any point leaves
// either the old file or the new one whole, and a write that answered success survives a power
// loss. A temporary file is named in a record in the data folder while it exists, so one left
// behind by a crash is removed at the next start (`remove_abandoned_temporary_files`).
//
// A target is checked before anything is written: a symbolic link is followed (the link stays
// and the file it names is replaced); a target that exists and is not a regular file is refused
// without being opened, so a FIFO or a device can never block or be read; a target inside the data
// folder, or another name (a hard link) of a file in it, is refused, and so is a protected file
// such as a document's own file. The target's folder is opened once and checked by device and
// inode, and every step after the check works relative to that open folder, so a folder swapped
// for a link (or a second mount of the data folder) after the check is never written through.
// Errors carry the system's message in the form "{message} (os error {code})" or one of the
// texts below.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brindlemar {

inline constexpr const char* kNotRegularTargetText =
    "Cannot write there: the chosen path is not a regular file (a pipe, a device or a socket)";
inline constexpr const char* kDataFolderTargetText =
    "Cannot write there: the chosen path is one of this program's own data files";
inline constexpr const char* kProtectedTargetText =
    "Cannot write there: the chosen path is the file of one of your documents";

// Owns an open descriptor and closes it when it goes.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd = -1) : fd_(fd) {}
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept {
    if (this != &other) reset(std::exchange(other.fd_, -1));
    return *this;
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() { reset(); }
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  void reset(int fd = -1);
  // Gives the descriptor up to a new owner.
  int release() { return std::exchange(fd_, -1); }
  // Closes now, so a failing close can be reported: 0 or -1 with errno.
  int close();

 private:
  int fd_;
};

// "{strerror(code)} (os error {code})"
std::string os_error_text(int code);

// Writes all of `bytes` to the open descriptor, going on after interrupted or short writes.
std::expected<void, std::string> write_all(int fd, std::string_view bytes);

// Asks the system to start writing the descriptor's pages from `offset` on to disk now, without
// waiting, so a final flush of a long file waits only for its tail. A hint: failures are ignored.
void start_writeback(int fd, std::size_t offset, std::size_t length);

// Who may read a written file: only the user (0600), or as the user's umask allows (0666 less it).
enum class FileMode { Private, Shared };

// What a write must leave alone.
struct WriteGuards {
  std::filesystem::path data_folder;                   // empty: no data folder to protect or record in
  std::vector<std::filesystem::path> protected_files;  // e.g. the documents' own files
};

// Whether the file at `path` (a link at it followed) lies in `data_folder`, below it, or is
// another name (a hard link) of a file in it: a file of this program's own, never a user's.
bool is_data_folder_file(const std::filesystem::path& path, const std::filesystem::path& data_folder);

// The path a write to `target` replaces, after the checks above.
std::expected<std::filesystem::path, std::string> checked_write_target(const std::filesystem::path& target,
                                                                       const WriteGuards& guards);

// Fills an open descriptor with the new content.
using FileFiller = std::function<std::expected<void, std::string>(int fd)>;

// Replaces the file at the checked `target` (or creates it) with what `fill` writes.
std::expected<void, std::string> replace_file(const std::filesystem::path& target, FileMode mode,
                                              const WriteGuards& guards, const FileFiller& fill);

std::expected<void, std::string> write_file(const std::filesystem::path& target, std::string_view bytes, FileMode mode,
                                            const WriteGuards& guards);

// The same for a document held in pieces, written one after the other (small pieces gathered
// into fewer writes), so a large document need not be copied into one buffer first.
std::expected<void, std::string> write_file(const std::filesystem::path& target,
                                            std::span<const std::string_view> pieces, FileMode mode,
                                            const WriteGuards& guards);

// Removes the temporary files that writes interrupted by a crash left behind, as recorded in the
// data folder. Run at start-up, once the data folder is held by this process. Only the writer's
// own files go: a record of the writer's naming that is a regular file of the user's in the
// records folder (itself not a link), and the temporary file it names when that is a regular file
// of the user's whose name is exactly the one the writer gave it for that record, outside the data
// folder, reached from the root without a link and through no folder another user may change (an
// open folder of someone else's without the sticky bit). Anything else there is left as it is. A
// record goes once its file is gone for good (removed and its folder flushed): a removal that
// fails keeps it for the next start.
void remove_abandoned_temporary_files(const std::filesystem::path& data_folder);

// Makes the folders of the records below (pending writes, claims) in the data folder where they
// are missing, and flushes the data folder after, so a write's record never outlives its folder's
// name. Run at start-up, once the data folder is held; a folder that cannot be made is made, or
// left out, by the first record.
void make_record_folders(const std::filesystem::path& data_folder);

// The folder that holds the pending-write records inside the data folder.
inline constexpr const char* kPendingWritesFolder = "pending-writes";

// A temporary file's name in `folder` as the writes here name theirs, which the start-up clean-up
// recognises, and the id its record goes under.
struct TemporaryName {
  std::string id;
  std::filesystem::path path;
};
TemporaryName temporary_name(const std::filesystem::path& folder);

// A record in the data folder naming one temporary file while the record lives, so a crash leaves
// that file to the next start's clean-up; the file itself is the owner's to rename or remove. The
// clean-up goes only by an absolute path without dot components, as `temporary_name` gives for
// such a folder. Without a data folder, or when the record cannot be written, there is none: only
// a crash in the middle would then leave the file behind. A living record holds no descriptor, so
// an import may keep one for each of its many copies at once.
class PendingRecord {
 public:
  PendingRecord(const std::filesystem::path& data_folder, const std::string& id,
                const std::filesystem::path& temporary);
  PendingRecord(PendingRecord&& other) noexcept
      : data_folder_(std::exchange(other.data_folder_, {})), id_(std::exchange(other.id_, {})) {}
  PendingRecord& operator=(PendingRecord&&) = delete;
  PendingRecord(const PendingRecord&) = delete;
  PendingRecord& operator=(const PendingRecord&) = delete;
  ~PendingRecord();
  // Leaves the record in place when the object goes, so the next start's clean-up removes the file.
  void keep() { data_folder_.clear(); }

 private:
  std::filesystem::path data_folder_;  // empty when there is no record
  std::string id_;
};

// A replacement of a file in the making: the target checked as above, the temporary file beside it
// open for writing and recorded as pending. `commit` flushes it and puts it in place: an existing
// target is swapped with it, so that until the folder holding both names is flushed the old file
// is still there to go back to, and a folder that cannot be flushed gets the old file (or no
// file) back with the error; then the old file goes and the folder is flushed again. Where the
// old file cannot come back (a file system that cannot swap names, a swap back refused), the new
// file stands and the commit succeeds with the change noted as unconfirmed
// (base/unconfirmed_storage.h). Abandoned or failed, the temporary file goes. For a write that does more between the
// two (a backup copies its documents first, each claimed by the new file).
class FileReplacement {
 public:
  static std::expected<FileReplacement, std::string> begin(const std::filesystem::path& target, FileMode mode,
                                                           const WriteGuards& guards);
  FileReplacement(FileReplacement&& other) noexcept;
  FileReplacement& operator=(FileReplacement&&) = delete;
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;
  ~FileReplacement();

  int fd() const { return file_.get(); }
  // The target with its links resolved, and "<device>:<inode>" of the new file, which it keeps
  // once it has the target's name.
  const std::filesystem::path& target() const { return target_; }
  const std::string& identity() const { return identity_; }
  std::expected<void, std::string> commit();

 private:
  FileReplacement(std::filesystem::path target, FileDescriptor folder, std::string name, bool existed,
                  std::string temporary, PendingRecord record, FileDescriptor file, std::string identity);
  std::filesystem::path target_;
  FileDescriptor folder_;
  std::string name_;
  bool existed_;
  std::string temporary_;
  PendingRecord record_;
  FileDescriptor file_;
  std::string identity_;
  bool settled_ = false;  // committed, given up or moved from: nothing left to remove
};

// The folder that holds the claim records inside the data folder.
inline constexpr const char* kPendingClaimsFolder = "pending-claims";

// A record in the data folder naming a file put in place ahead of the transaction whose rows name
// it (an import's document copies take their stored names before it commits), so a crash before
// the commit leaves the file to the next start, which removes it unless a row names it
// (`remove_unclaimed_files`). The record goes with the object, once the transaction has ended
// either way. Only an absolute path without dot components is recorded; without a data folder,
// or when the record cannot be written, there is none (`held` says so).
class ClaimRecord {
 public:
  ClaimRecord(const std::filesystem::path& data_folder, const std::filesystem::path& file);
  // A file claimed by another file instead: by `claimant` once that is the file `identity`
  // ("<device>:<inode>", FileReplacement::identity) names, as a backup's document copies are by
  // the new backup once it is in place.
  ClaimRecord(const std::filesystem::path& data_folder, const std::filesystem::path& file,
              const std::filesystem::path& claimant, const std::string& identity);
  ClaimRecord(ClaimRecord&& other) noexcept
      : data_folder_(std::exchange(other.data_folder_, {})), id_(std::exchange(other.id_, {})) {}
  ClaimRecord& operator=(ClaimRecord&&) = delete;
  ClaimRecord(const ClaimRecord&) = delete;
  ClaimRecord& operator=(const ClaimRecord&) = delete;
  ~ClaimRecord();
  bool held() const { return !data_folder_.empty(); }

 private:
  std::filesystem::path data_folder_;  // empty when there is no record
  std::string id_;
};

// Makes the claim records written so far survive a power loss, before the files they name take
// their names.
std::expected<void, std::string> flush_claim_records(const std::filesystem::path& data_folder);

// What the database says of a copy a claim record names. `Unknown` (the row could not be looked
// up) keeps both the file and its record, so the next start asks again.
enum class CopyClaim { Claimed, Unclaimed, Unknown };

// Run at start-up, once the database is open: the file each claim record names goes unless its
// claimant file is in place or, for a record without one, `claimed` says a row names it, and the
// record goes after it (kept, as above, while a removal fails or the row cannot be looked up). Only a copy's own kind
// of file goes: one in a backup's "documents" folder (named "<uuid>_<name>" for a record without a claimant, as an
// import names its copies), under the exact path recorded, with the limits of the temporary files above.
void remove_unclaimed_files(const std::filesystem::path& data_folder,
                            const std::function<CopyClaim(const std::string& path)>& claimed);

}  // namespace brindlemar
