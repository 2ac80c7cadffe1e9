#include "platform/files.h"

#include "base/unconfirmed_storage.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <system_error>

#include <fmt/format.h>

#include "platform/file_changes.h"

namespace brindlemar {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTemporaryPrefix = ".brindlemar-";
constexpr std::string_view kTemporarySuffix = ".tmp";
// A write's record is named by its id, 16 lowercase hex digits; its temporary file by the same id.
constexpr std::size_t kRecordIdLength = 16;
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
// Enough to look a folder up and work in it by name, without the right to list it.
constexpr int kFolderPathFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
// A walk up from a folder never meets more levels than a path can hold.
constexpr int kMostFolderLevels = 4096;

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The path with its symbolic links and dot components resolved as far as it exists.
std::expected<fs::path, std::string> resolved_path(const fs::path& path) {
  std::error_code ec;
  const fs::path absolute = fs::absolute(path, ec);
  if (ec) return std::unexpected(os_error_text(ec.value()));
  fs::path resolved = fs::weakly_canonical(absolute, ec);
  if (ec) return std::unexpected(os_error_text(ec.value()));
  if (resolved.has_relative_path() && resolved.filename().empty()) resolved = resolved.parent_path();
  return resolved;
}

// Whether the open folder `folder` is the folder `guarded` describes or lies below it. The walk
// goes up through "..", which leaves a mount at its mount point, so a second mount of the guarded
// folder is recognised as well as a link to it. A walk that cannot go on ends with "no".
bool folder_within(int folder, const struct stat& guarded) {
  struct stat st {};
  if (::fstat(folder, &st) != 0) return false;
  FileDescriptor current;
  int at = folder;
  for (int level = 0; level < kMostFolderLevels; ++level) {
    if (same_file(st, guarded)) return true;
    FileDescriptor parent(::openat(at, "..", kFolderPathFlags));
    struct stat up {};
    if (!parent.valid() || ::fstat(parent.get(), &up) != 0 || same_file(up, st)) return false;
    current = std::move(parent);
    at = current.get();
    st = up;
  }
  return false;
}

// Whether some regular file below `folder` is the file `st` describes.
bool folder_holds(const fs::path& folder, const struct stat& st) {
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
       !ec && it != end; it.increment(ec)) {
    struct stat entry {};
    if (::lstat(it->path().c_str(), &entry) == 0 && S_ISREG(entry.st_mode) && same_file(entry, st)) return true;
  }
  return false;
}

std::string random_hex() {
  unsigned char bytes[kRecordIdLength / 2] = {};
  std::size_t got = 0;
  while (got < sizeof bytes) {
    const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n > 0) got += static_cast<std::size_t>(n);
    else if (errno != EINTR) break;
  }
  if (got < sizeof bytes) {
    // No random source: the process and the clock still tell this write from others.
    static unsigned counter = 0;
    const auto mixed =
        (static_cast<std::uint64_t>(::getpid()) << 40) ^ (static_cast<std::uint64_t>(::time(nullptr)) << 8) ^ ++counter;
    return fmt::format("{:016x}", mixed);
  }
  std::string hex;
  for (const unsigned char b : bytes) hex += fmt::format("{:02x}", b);
  return hex;
}

bool recordable_path(const fs::path& path) { return path.is_absolute() && path.lexically_normal() == path; }

bool is_record_id(std::string_view name) {
  return name.size() == kRecordIdLength &&
         std::all_of(name.begin(), name.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// The folder beside a backup that holds its documents' files, where every claimed copy is made.
constexpr std::string_view kCopiesFolderName = "documents";

// "<uuid>_<file name>", as an import names the copy of a document's file after the new document.
bool is_import_copy_name(std::string_view name) {
  constexpr std::size_t kUuidLength = 36;
  if (name.size() <= kUuidLength + 1 || name[kUuidLength] != '_') return false;
  for (std::size_t i = 0; i < kUuidLength; ++i) {
    const char c = name[i];
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

std::string temporary_file_name(std::string_view id) {
  return fmt::format("{}{}{}", kTemporaryPrefix, id, kTemporarySuffix);
}

// The path the open folder has now, for the record; `fallback` where the system cannot say.
fs::path folder_path(int folder, const fs::path& fallback) {
  char buffer[4096];
  const std::string link = fmt::format("/proc/self/fd/{}", folder);
  const ssize_t n = ::readlink(link.c_str(), buffer, sizeof buffer);
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buffer || buffer[0] != '/') return fallback;
  const std::string_view path(buffer, static_cast<std::size_t>(n));
  if (path.ends_with(" (deleted)")) return fallback;
  return fs::path(path);
}

// A target that passed the checks: its folder, open, is the one every later step works in.
struct WriteTarget {
  fs::path path;  // with its links resolved, as the checks found it
  FileDescriptor folder;
  std::string name;
  bool exists = false;
};

std::expected<WriteTarget, std::string> open_write_target(const fs::path& target, const WriteGuards& guards) {
  auto resolved = resolved_path(target);
  if (!resolved) return std::unexpected(std::move(resolved.error()));
  WriteTarget out;
  out.name = resolved->filename().string();
  if (out.name.empty()) return std::unexpected(os_error_text(EISDIR));  // the root folder
  // Opened once, following the links the user gave; a folder the user may write but not list is
  // still opened, only to work in by name.
  const fs::path folder = resolved->parent_path();
  int fd = ::open(folder.c_str(), kFolderFlags);
  if (fd < 0 && errno == EACCES) fd = ::open(folder.c_str(), kFolderPathFlags);
  if (fd < 0) return std::unexpected(os_error_text(errno));
  out.folder.reset(fd);
  out.path = *std::move(resolved);
  struct stat folder_st {};
  if (::fstat(fd, &folder_st) != 0) return std::unexpected(os_error_text(errno));
  // Looked at, never opened: opening a FIFO for writing waits for a reader.
  struct stat st {};
  out.exists = ::fstatat(fd, out.name.c_str(), &st, 0) == 0;
  if (!out.exists && errno != ENOENT) return std::unexpected(os_error_text(errno));
  if (out.exists && S_ISDIR(st.st_mode)) return std::unexpected(os_error_text(EISDIR));
  if (out.exists && !S_ISREG(st.st_mode)) return std::unexpected(std::string(kNotRegularTargetText));
  if (!guards.data_folder.empty()) {
    const FileDescriptor data(::open(guards.data_folder.c_str(), kFolderPathFlags));
    struct stat data_st {};
    if (data.valid() && ::fstat(data.get(), &data_st) == 0) {
      if (folder_within(fd, data_st)) return std::unexpected(std::string(kDataFolderTargetText));
      // A file with one name has only the name just checked.
      if (out.exists && st.st_nlink > 1 && folder_holds(guards.data_folder, st))
        return std::unexpected(std::string(kDataFolderTargetText));
    }
  }
  for (const fs::path& file : guards.protected_files) {
    if (file.empty()) continue;
    struct stat other {};
    // The file itself where it exists, else the name it would have in its folder.
    const bool protected_target = out.exists ? ::stat(file.c_str(), &other) == 0 && same_file(other, st)
                                             : file.filename() == out.name &&
                                                   ::stat(file.parent_path().c_str(), &other) == 0 &&
                                                   same_file(other, folder_st);
    if (protected_target) return std::unexpected(std::string(kProtectedTargetText));
  }
  return out;
}

// Makes a rename in the folder survive a power loss. A folder opened only to work in, and a file
// system that cannot flush a folder, leave it to the system.
std::expected<void, std::string> flush_folder(int folder) {
  if (flush_fd(folder) == 0 || errno == EBADF || errno == EINVAL) return {};
  return std::unexpected(os_error_text(errno));
}

// Whether a user other than this process's one (or root) may change the entries of the folder
// `st` describes: one owned by another user who may write it, or one that its group (not the
// user's own) or everyone may write without the sticky bit, which keeps others from renaming or
// removing what they do not own.
bool others_may_change(const struct stat& st) {
  if (st.st_uid != ::geteuid() && st.st_uid != 0 && (st.st_mode & S_IWUSR) != 0) return true;
  if ((st.st_mode & S_ISVTX) != 0) return false;
  return (st.st_mode & S_IWOTH) != 0 || ((st.st_mode & S_IWGRP) != 0 && st.st_gid != ::getegid());
}

// The folder at the absolute `folder`, opened from the root one name at a time, never through a
// link, and only where no folder on the way is one others may change: what is found there is
// what the path named when the record was written, and no other user can swap a name on the way
// for one of theirs. Opened to list where it may be (so it can be flushed), else only to work in.
FileDescriptor open_folder_of_the_user(const fs::path& folder) {
  FileDescriptor current(::open("/", kFolderPathFlags));
  struct stat st {};
  if (!current.valid() || ::fstat(current.get(), &st) != 0 || others_may_change(st)) return FileDescriptor();
  for (const fs::path& part : folder.relative_path()) {
    const std::string name = part.string();
    int fd = ::openat(current.get(), name.c_str(), kFolderFlags | O_NOFOLLOW);
    if (fd < 0 && errno == EACCES) fd = ::openat(current.get(), name.c_str(), kFolderPathFlags | O_NOFOLLOW);
    FileDescriptor next(fd);
    if (!next.valid() || ::fstat(next.get(), &st) != 0 || !S_ISDIR(st.st_mode) || others_may_change(st))
      return FileDescriptor();
    current = std::move(next);
  }
  return current;
}

// A record's text and when it was written.
struct RecordText {
  std::string text;
  struct timespec written {};
};

bool earlier(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

// Removes the file a record named, only where it is the program's own kind of file: `file` is
// absolute without dot parts, its folder is reached as open_folder_of_the_user allows and lies
// outside the data folder, and the file is a regular file of this process's user that has no
// other name in the data folder and was made or named after the record was `written` (the
// program writes a record before the file it names takes that name). Anything else stays.
// Answers false when such a file is there still, or its removal did not reach the disk: its
// record is then kept for the next start, so no crash or failing disk leaves it for good.
bool remove_recorded_file(const fs::path& data_folder, const fs::path& file, const struct timespec& written) {
  if (file.native().find('\0') != std::string::npos || !recordable_path(file)) return true;
  const std::string name = file.filename().string();
  if (name.empty() || name == "." || name == "..") return true;
  const FileDescriptor folder = open_folder_of_the_user(file.parent_path());
  if (!folder.valid()) return true;
  const FileDescriptor data(::open(data_folder.c_str(), kFolderPathFlags));
  struct stat data_st {
  }, st{};
  if (!data.valid() || ::fstat(data.get(), &data_st) != 0 || folder_within(folder.get(), data_st)) return true;
  if (::fstatat(folder.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
  if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) return true;
  if (earlier(st.st_ctim, written) || (st.st_nlink > 1 && folder_holds(data_folder, st))) return true;
  return unlink_at(folder.get(), name.c_str()) == 0 && flush_folder(folder.get()).has_value();
}

// The temporary file `id` names in `content`, a record's text, removed if the name is exactly the
// one the writer gives and it is the writer's own file as remove_recorded_file says; false as
// that answers it.
bool remove_recorded_temporary(const fs::path& data_folder, std::string_view id, const RecordText& record) {
  if (record.text.find('\0') != std::string::npos) return true;
  const fs::path temporary(record.text);
  if (temporary.filename() != temporary_file_name(id)) return true;
  return remove_recorded_file(data_folder, temporary, record.written);
}

// The record `id` in the open records folder, if it is a regular file of the user's.
std::optional<RecordText> record_text(int records, const std::string& id) {
  const FileDescriptor fd(::openat(records, id.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  struct stat st {};
  if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  // The program writes its records as the user; one of another owner is none of its own.
  if (st.st_uid != ::geteuid()) return std::nullopt;
  // A path never exceeds PATH_MAX; anything longer is no record the writer wrote.
  constexpr std::size_t kMostRecordBytes = 4096;
  RecordText record;
  record.written = st.st_mtim;
  std::string& text = record.text;
  char buffer[kMostRecordBytes + 1];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return RecordText{};
    if (n == 0) return record;
    text.append(buffer, static_cast<std::size_t>(n));
    if (text.size() > kMostRecordBytes) return RecordText{};
  }
}

// A records folder (`name`) of `data_folder`, made first when `create` says so. Never through a
// link: the records stay inside the data folder.
FileDescriptor open_records_folder(const fs::path& data_folder, bool create, const char* name = kPendingWritesFolder) {
  const FileDescriptor data(::open(data_folder.c_str(), kFolderPathFlags));
  if (!data.valid()) return FileDescriptor();
  if (create && make_folder_at(data.get(), name, 0700) == 0) {
    // A record must not outlive a power loss that takes its folder's name away.
    const FileDescriptor listed(::openat(data.get(), ".", kFolderFlags));
    if (!listed.valid() || !flush_folder(listed.get())) return FileDescriptor();
  } else if (create && errno != EEXIST) {
    return FileDescriptor();
  }
  return FileDescriptor(::openat(data.get(), name, kFolderFlags | O_NOFOLLOW));
}

// Writes the record `id` holding `text` in the open records folder; false when it could not.
bool write_record(int folder, const std::string& id, const std::string& text) {
  FileDescriptor record(open_at(folder, id.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!record.valid()) return false;
  const bool written = write_all(record.get(), text).has_value();
  record.reset();
  if (!written) unlink_at(folder, id.c_str());
  return written;
}

// The ids of the records in the open records folder.
std::vector<std::string> record_ids(int records) {
  std::vector<std::string> ids;
  // The listing takes a descriptor of its own; the records are opened through the first.
  FileDescriptor listed(::fcntl(records, F_DUPFD_CLOEXEC, 0));
  if (DIR* listing = listed.valid() ? ::fdopendir(listed.get()) : nullptr; listing != nullptr) {
    listed.release();
    while (const struct dirent* entry = ::readdir(listing))
      if (is_record_id(entry->d_name)) ids.emplace_back(entry->d_name);
    ::closedir(listing);
  }
  return ids;
}

}  // namespace

TemporaryName temporary_name(const fs::path& folder) {
  std::string id = random_hex();
  fs::path path = folder / temporary_file_name(id);
  return {std::move(id), std::move(path)};
}

PendingRecord::PendingRecord(const fs::path& data_folder, const std::string& id, const fs::path& temporary) {
  if (data_folder.empty()) return;
  const FileDescriptor folder = open_records_folder(data_folder, true);
  if (!folder.valid()) return;
  if (!write_record(folder.get(), id, temporary.string())) return;
  data_folder_ = data_folder;
  id_ = id;
}

PendingRecord::~PendingRecord() {
  if (data_folder_.empty()) return;
  // Opened again rather than held open: an import keeps a record for every copy it has made
  // until it commits, more than the process may hold descriptors.
  const FileDescriptor folder = open_records_folder(data_folder_, false);
  if (folder.valid()) unlink_at(folder.get(), id_.c_str());
}

void FileDescriptor::reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

int FileDescriptor::close() {
  const int rc = fd_ >= 0 ? ::close(fd_) : 0;
  fd_ = -1;
  return rc;
}

std::string os_error_text(int code) {
  char buffer[256];
  // GNU strerror_r returns the message, which may or may not live in the buffer.
  const char* message = strerror_r(code, buffer, sizeof buffer);
  return fmt::format("{} (os error {})", message, code);
}

std::expected<void, std::string> write_all(int fd, std::string_view bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = write_some(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(os_error_text(errno));
    }
    if (n == 0) return std::unexpected(os_error_text(EIO));
    written += static_cast<std::size_t>(n);
  }
  return {};
}

std::expected<fs::path, std::string> checked_write_target(const fs::path& target, const WriteGuards& guards) {
  auto checked = open_write_target(target, guards);
  if (!checked) return std::unexpected(std::move(checked.error()));
  return std::move(checked->path);
}

std::expected<FileReplacement, std::string> FileReplacement::begin(const fs::path& target, FileMode mode,
                                                                   const WriteGuards& guards) {
  auto checked = open_write_target(target, guards);
  if (!checked) return std::unexpected(std::move(checked.error()));
  const int folder = checked->folder.get();
  const char* name = checked->name.c_str();
  // A file the user may not write stays refused, as writing it in place would be.
  if (checked->exists && ::faccessat(folder, name, W_OK, 0) != 0) return std::unexpected(os_error_text(errno));

  const std::string id = random_hex();
  std::string temporary = temporary_file_name(id);
  PendingRecord record(guards.data_folder, id, folder_path(folder, checked->path.parent_path()) / temporary);
  FileDescriptor file(open_at(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                              mode == FileMode::Private ? 0600 : 0666));
  if (!file.valid()) return std::unexpected(os_error_text(errno));
  struct stat st {};
  if (::fstat(file.get(), &st) != 0) {
    const int error = errno;
    unlink_at(folder, temporary.c_str());
    return std::unexpected(os_error_text(error));
  }
  return FileReplacement(std::move(checked->path), std::move(checked->folder), std::move(checked->name),
                         checked->exists, std::move(temporary), std::move(record), std::move(file),
                         fmt::format("{}:{}", st.st_dev, st.st_ino));
}

FileReplacement::FileReplacement(fs::path target, FileDescriptor folder, std::string name, bool existed,
                                 std::string temporary, PendingRecord record, FileDescriptor file, std::string identity)
    : target_(std::move(target)),
      folder_(std::move(folder)),
      name_(std::move(name)),
      existed_(existed),
      temporary_(std::move(temporary)),
      record_(std::move(record)),
      file_(std::move(file)),
      identity_(std::move(identity)) {}

FileReplacement::FileReplacement(FileReplacement&& other) noexcept
    : target_(std::move(other.target_)),
      folder_(std::move(other.folder_)),
      name_(std::move(other.name_)),
      existed_(other.existed_),
      temporary_(std::move(other.temporary_)),
      record_(std::move(other.record_)),
      file_(std::move(other.file_)),
      identity_(std::move(other.identity_)),
      settled_(std::exchange(other.settled_, true)) {}

FileReplacement::~FileReplacement() {
  if (!settled_) unlink_at(folder_.get(), temporary_.c_str());
}

std::expected<void, std::string> FileReplacement::commit() {
  settled_ = true;
  const int folder = folder_.get();
  const char* temporary = temporary_.c_str();
  const char* name = name_.c_str();
  auto give_up = [&](int error) -> std::expected<void, std::string> {
    file_.reset();
    unlink_at(folder, temporary);
    return std::unexpected(os_error_text(error));
  };
  if (flush_file_data(file_.get()) != 0) return give_up(errno);
  if (file_.close() != 0) return give_up(errno);
  // The file's bytes are on disk before its name moves. An old file keeps the temporary name
  // until the folder holds the new name; a file system that cannot swap names renames over it.
  bool swapped = false;
  if (existed_) {
    swapped = exchange_at(folder, temporary, folder, name) == 0;
    if (!swapped && errno != EINVAL && errno != ENOSYS) return give_up(errno);
  }
  if (!swapped && rename_at(folder, temporary, folder, name) != 0) return give_up(errno);
  if (auto flushed = flush_folder(folder); !flushed) {
    // The folder as it was, the old file under its name again (or none), where that can be had.
    const bool back = swapped ? exchange_at(folder, temporary, folder, name) == 0
                              : !existed_ && rename_at(folder, name, folder, temporary) == 0;
    if (back) {
      unlink_at(folder, temporary);
      return flushed;
    }
    // The new file has the name and the old one cannot have it back (renamed over, or the swap
    // back refused): the new file stands, unconfirmed. A swapped-out old file goes now or at the
    // next start.
    note_unconfirmed_storage();
    if (swapped && unlink_at(folder, temporary) != 0) record_.keep();
    return {};
  }
  if (!swapped) return {};
  // The new file is in place and on disk; the old one goes, and its name with it. An old file that
  // cannot go now, or whose going does not reach the disk after a second try, is left to the next
  // start's clean-up: the new file stands either way.
  if (unlink_at(folder, temporary) != 0 || (!flush_folder(folder) && !flush_folder(folder))) record_.keep();
  return {};
}

std::expected<void, std::string> replace_file(const fs::path& target, FileMode mode, const WriteGuards& guards,
                                              const FileFiller& fill) {
  auto replacement = FileReplacement::begin(target, mode, guards);
  if (!replacement) return std::unexpected(std::move(replacement.error()));
  if (auto filled = fill(replacement->fd()); !filled) return filled;
  return replacement->commit();
}

void start_writeback(int fd, std::size_t offset, std::size_t length) {
  (void)::sync_file_range(fd, static_cast<off64_t>(offset), static_cast<off64_t>(length), SYNC_FILE_RANGE_WRITE);
}

std::expected<void, std::string> write_file(const fs::path& target, std::string_view bytes, FileMode mode,
                                            const WriteGuards& guards) {
  return replace_file(target, mode, guards, [&](int fd) { return write_all(fd, bytes); });
}

std::expected<void, std::string> write_file(const fs::path& target, std::span<const std::string_view> pieces,
                                            FileMode mode, const WriteGuards& guards) {
  constexpr std::size_t kGathered = std::size_t{256} * 1024;
  return replace_file(target, mode, guards, [&](int fd) -> std::expected<void, std::string> {
    // Each gathered write starts on its way to the disk at once, so the flush at the end waits
    // only for what is still in flight.
    std::size_t written_so_far = 0;
    auto write_out = [&](std::string_view bytes) -> std::expected<void, std::string> {
      if (auto written = write_all(fd, bytes); !written) return written;
      start_writeback(fd, written_so_far, bytes.size());
      written_so_far += bytes.size();
      return {};
    };
    std::string gathered;
    for (const std::string_view piece : pieces) {
      if (gathered.size() + piece.size() > kGathered && !gathered.empty()) {
        if (auto written = write_out(gathered); !written) return written;
        gathered.clear();
      }
      if (piece.size() >= kGathered) {
        if (auto written = write_out(piece); !written) return written;
      } else {
        if (gathered.capacity() < kGathered) gathered.reserve(kGathered);
        gathered.append(piece);
      }
    }
    return write_out(gathered);
  });
}

bool is_data_folder_file(const fs::path& path, const fs::path& data_folder) {
  if (data_folder.empty()) return false;
  struct stat st {
  }, data_st{};
  const FileDescriptor data(::open(data_folder.c_str(), kFolderPathFlags));
  if (!data.valid() || ::fstat(data.get(), &data_st) != 0 || ::stat(path.c_str(), &st) != 0) return false;
  // The folder the file is in once its own link (if it is one) is followed.
  const auto resolved = resolved_path(path);
  const fs::path parent = resolved ? resolved->parent_path() : path.parent_path();
  const FileDescriptor folder(::open(parent.empty() ? "." : parent.c_str(), kFolderPathFlags));
  if (folder.valid() && folder_within(folder.get(), data_st)) return true;
  // A file with one name has only the name just checked.
  return st.st_nlink > 1 && folder_holds(data_folder, st);
}

void make_record_folders(const fs::path& data_folder) {
  for (const char* name : {kPendingWritesFolder, kPendingClaimsFolder})
    (void)open_records_folder(data_folder, true, name);
}

void remove_abandoned_temporary_files(const fs::path& data_folder) {
  const FileDescriptor records = open_records_folder(data_folder, false);
  if (!records.valid()) return;
  for (const std::string& id : record_ids(records.get())) {
    const auto text = record_text(records.get(), id);
    if (!text) continue;
    if (remove_recorded_temporary(data_folder, id, *text)) unlink_at(records.get(), id.c_str());
  }
}

ClaimRecord::ClaimRecord(const fs::path& data_folder, const fs::path& file) : ClaimRecord(data_folder, file, {}, {}) {}

ClaimRecord::ClaimRecord(const fs::path& data_folder, const fs::path& file, const fs::path& claimant,
                         const std::string& identity) {
  if (data_folder.empty() || !recordable_path(file)) return;
  if (!claimant.empty() && (!recordable_path(claimant) || identity.empty())) return;
  const FileDescriptor folder = open_records_folder(data_folder, true, kPendingClaimsFolder);
  if (!folder.valid()) return;
  std::string id = random_hex();
  const std::string text =
      claimant.empty() ? file.string() : fmt::format("{}\n{}\n{}", file.string(), claimant.string(), identity);
  if (!write_record(folder.get(), id, text)) return;
  data_folder_ = data_folder;
  id_ = std::move(id);
}

ClaimRecord::~ClaimRecord() {
  if (data_folder_.empty()) return;
  const FileDescriptor folder = open_records_folder(data_folder_, false, kPendingClaimsFolder);
  if (folder.valid()) unlink_at(folder.get(), id_.c_str());
}

std::expected<void, std::string> flush_claim_records(const fs::path& data_folder) {
  const FileDescriptor folder = open_records_folder(data_folder, false, kPendingClaimsFolder);
  if (!folder.valid()) return {};
  return flush_folder(folder.get());
}

void remove_unclaimed_files(const fs::path& data_folder,
                            const std::function<CopyClaim(const std::string& path)>& claimed) {
  const FileDescriptor records = open_records_folder(data_folder, false, kPendingClaimsFolder);
  if (!records.valid()) return;
  for (const std::string& id : record_ids(records.get())) {
    const auto text = record_text(records.get(), id);
    if (!text) continue;
    // "file", or "file\nclaimant\nidentity".
    const std::string_view whole(text->text);
    const std::size_t first = whole.find('\n'), second = whole.find('\n', first + 1);
    const fs::path file(whole.substr(0, first));
    const bool by_file = first != std::string_view::npos && second != std::string_view::npos;
    auto claimed_by_file = [&] {
      const fs::path claimant(whole.substr(first + 1, second - first - 1));
      struct stat st {};
      return recordable_path(claimant) && ::stat(claimant.c_str(), &st) == 0 &&
             whole.substr(second + 1) == fmt::format("{}:{}", st.st_dev, st.st_ino);
    };
    // Copies are made only in a backup's documents folder, an import's under the new document's
    // id: a record naming anything else is none the program wrote.
    const bool copy_name = file.parent_path().filename() == kCopiesFolderName &&
                           (by_file || is_import_copy_name(file.filename().string()));
    if (whole.find('\0') != std::string_view::npos || !recordable_path(file) || !copy_name) {
      unlink_at(records.get(), id.c_str());
      continue;
    }
    const CopyClaim claim =
        by_file ? (claimed_by_file() ? CopyClaim::Claimed : CopyClaim::Unclaimed) : claimed(file.string());
    if (claim == CopyClaim::Unknown) continue;  // asked again at the next start
    if (claim == CopyClaim::Claimed || remove_recorded_file(data_folder, file, text->written))
      unlink_at(records.get(), id.c_str());
  }
}

}  // namespace brindlemar
