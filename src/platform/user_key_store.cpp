/*
 * Seals small secrets with a key kept in a file of the user's own, and opens them again. Both
 * directions go through load_wrapping_key, which opens and checks the store directory, then reads
 * the key file relative to that directory's descriptor. Only the protecting side may create a
 * missing directory or key. The key is loaded anew for each call and wiped as soon as the cipher
 * has run, so a changed key file takes effect at the next call.
 */
#include "platform/user_key_store.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "crypto/crypto.h"
#include "crypto/hex.h"
#include "platform/file_changes.h"

namespace brindlemar {

namespace {

// First byte of each blob; unprotect_for_user refuses any other value before it looks for the key.
constexpr std::uint8_t kBlobVersion = 1;
// Authenticated with each blob but not stored in it. Changing even one character makes the
// existing blobs fail to open.
constexpr std::string_view kContextLabel = "brindlemar user key store v1: db_encryption_key";
constexpr std::size_t kWrappingKeyBytes = 32;

std::string errno_text(std::string_view what) { return std::string(what) + ": " + std::strerror(errno); }

// Owns a descriptor and closes it at the end of the scope, which covers the early returns; a
// negative value means there is none.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_;
};

std::filesystem::path config_base() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // The test for a leading slash turns away an empty value as well as a relative one, and the
  // search moves on to HOME and then to the password database.
  if (xdg != nullptr && xdg[0] == '/') return xdg;
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return std::filesystem::path(home) / ".config";
  struct passwd pw {};
  struct passwd* found = nullptr;
  char buf[4096];
  // pw_dir points into `buf`, so it is copied into a path before the function returns.
  if (::getpwuid_r(::geteuid(), &pw, buf, sizeof buf, &found) == 0 && found != nullptr && pw.pw_dir != nullptr)
    return std::filesystem::path(pw.pw_dir) / ".config";
  return {};
}

// Opens the store's directory, creating it (and a missing configuration directory) with mode 0700.
std::expected<int, std::string> open_store_dir(bool create) {
  const auto base = config_base();
  if (base.empty()) return std::unexpected(std::string("no home directory for the user key store"));
  const auto dir = base / kUserKeyStoreAppDir;
  if (create) {
    std::filesystem::path partial;
    // Creates one level at a time, from the root down. A level that already exists is fine, which
    // also covers another process creating it at the same moment.
    for (const auto& part : dir) {
      partial /= part;
      if (make_folder(partial.c_str(), 0700) != 0 && errno != EEXIST)
        return std::unexpected(errno_text("mkdir " + partial.string()));
    }
  }
  // The checks below use this descriptor and not the path, so they hold for the very directory the
  // caller goes on to use. O_NOFOLLOW refuses a symbolic link as the last component only.
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::unexpected(errno_text("open " + dir.string()));
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
    ::close(fd);
    return std::unexpected("the user key store directory " + dir.string() + " is not a directory owned by the user");
  }
  // A directory with another mode is corrected here, whereas a key file with a wrong mode is
  // refused.
  if ((st.st_mode & 07777) != 0700 && ::fchmod(fd, 0700) != 0) {
    // The text is built before close(), which may overwrite errno.
    const std::string text = errno_text("chmod " + dir.string());
    ::close(fd);
    return std::unexpected(text);
  }
  return fd;
}

// Missing is the one state that allows a key to be created. Refused covers every other failure, so
// a key file that exists but fails a check is left as it is.
enum class KeyRead { Ok, Missing, Refused };

struct KeyFile {
  KeyRead status;
  std::string message;
};

KeyFile read_wrapping_key(int dir_fd, AesKey& key) {
  // O_NONBLOCK keeps the open from hanging when a FIFO has this name; the regular file check then
  // refuses it.
  const int fd = ::openat(dir_fd, kUserKeyFileName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    if (errno == ENOENT) return {KeyRead::Missing, "the user key file does not exist"};
    return {KeyRead::Refused, errno_text("the user key file cannot be opened")};
  }
  Fd file(fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0) return {KeyRead::Refused, errno_text("the user key file cannot be examined")};
  if (!S_ISREG(st.st_mode)) return {KeyRead::Refused, "the user key file is not a regular file"};
  if (st.st_uid != ::geteuid()) return {KeyRead::Refused, "the user key file is not owned by the user"};
  if ((st.st_mode & 07777) != 0600) return {KeyRead::Refused, "the user key file does not have mode 0600"};
  if (st.st_size != static_cast<off_t>(kWrappingKeyBytes))
    return {KeyRead::Refused, "the user key file has the wrong size"};
  std::size_t got = 0;
  // A read may return fewer bytes than asked for. Zero means the file ended early, for instance
  // because it shrank after the size check; the part already read is wiped.
  while (got < key.size()) {
    const ssize_t n = ::read(fd, key.data() + got, key.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      wipe_bytes(key.data(), key.size());
      return {KeyRead::Refused, "the user key file cannot be read"};
    }
    got += static_cast<std::size_t>(n);
  }
  return {KeyRead::Ok, {}};
}

// Leaves errno as the failing write set it, for the caller's message (files.h's write_all words
// its own).
bool write_key_bytes(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = write_some(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Writes a fresh key under a temporary name, then links it into place; linking fails when another
// process got there first, and that process's key wins.
std::expected<void, std::string> create_wrapping_key(int dir_fd) {
  AesKey key{};
  // Makes the temporary name differ between processes: 8 bytes become 16 hex digits after ".tmp-".
  std::array<std::uint8_t, 8> tag{};
  if (!random_bytes(key) || !random_bytes(tag)) return std::unexpected(std::string("no random bytes for the user key"));
  const std::string temp = std::string(kUserKeyFileName) + ".tmp-" + hex_encode(tag);
  const int fd = open_at(dir_fd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    wipe_bytes(key.data(), key.size());
    return std::unexpected(errno_text("the user key file cannot be created"));
  }
  bool ok;
  {
    Fd file(fd);
    // The umask can remove bits from the mode given at creation, and read_wrapping_key accepts
    // exactly 0600, so the mode is set again. The flush comes before the link so that the final
    // name does not appear ahead of the key's contents.
    ok = ::fchmod(fd, 0600) == 0 && write_key_bytes(fd, key.data(), key.size()) && flush_fd(fd) == 0;
  }
  wipe_bytes(key.data(), key.size());
  if (!ok) {
    const std::string text = errno_text("the user key file cannot be written");
    unlink_at(dir_fd, temp.c_str());
    return std::unexpected(text);
  }
  const int linked = link_at(dir_fd, temp.c_str(), dir_fd, kUserKeyFileName);
  // Saved at once, because removing the temporary name may change errno.
  const int link_errno = errno;
  unlink_at(dir_fd, temp.c_str());
  // EEXIST counts as success: the caller reads the file again and gets the key that is in place.
  if (linked != 0 && link_errno != EEXIST) {
    errno = link_errno;
    return std::unexpected(errno_text("the user key file cannot be put in place"));
  }
  // The contents were flushed above; this is for the directory entry that names them.
  flush_fd(dir_fd);
  return {};
}

std::expected<AesKey, std::string> load_wrapping_key(bool create) {
  auto dir = open_store_dir(create);
  if (!dir) return std::unexpected(dir.error());
  Fd dir_fd(*dir);
  AesKey key{};
  KeyFile read = read_wrapping_key(dir_fd.get(), key);
  if (read.status == KeyRead::Missing && create) {
    if (auto made = create_wrapping_key(dir_fd.get()); !made) return std::unexpected(made.error());
    // The key is taken from the file and not from create_wrapping_key, so the loser of a race uses
    // the winner's key, and a new file passes the same checks as an old one.
    read = read_wrapping_key(dir_fd.get(), key);
  }
  if (read.status != KeyRead::Ok) return std::unexpected(read.message);
  return key;
}

}  // namespace

// Only works out the path and creates nothing; empty when no home directory is found.
std::filesystem::path user_key_store_dir() {
  const auto base = config_base();
  return base.empty() ? base : base / kUserKeyStoreAppDir;
}

std::expected<std::vector<std::uint8_t>, std::string> protect_for_user(std::span<const std::uint8_t> data) {
  auto key = load_wrapping_key(true);
  if (!key) return std::unexpected(key.error());
  GcmNonce nonce{};
  // The wrapping key is reused for every value, and GCM loses its protection when a nonce repeats
  // under one key, so each call draws a new one. Equal data therefore gives different blobs.
  if (!random_bytes(nonce)) {
    wipe_bytes(key->data(), key->size());
    return std::unexpected(std::string("no random bytes for the nonce"));
  }
  auto sealed = aes256gcm_seal(*key, nonce, data, as_bytes(kContextLabel));
  // Wiped before the result is looked at, so that success and failure are both covered.
  wipe_bytes(key->data(), key->size());
  if (!sealed) return std::unexpected(std::string("the cipher failed"));
  std::vector<std::uint8_t> blob;
  // A 5-byte secret gives 1 + 12 + 5 + 16 = 34 bytes: version, nonce, ciphertext and tag.
  blob.reserve(1 + nonce.size() + sealed->size());
  blob.push_back(kBlobVersion);
  blob.insert(blob.end(), nonce.begin(), nonce.end());
  blob.insert(blob.end(), sealed->begin(), sealed->end());
  return blob;
}

std::expected<std::vector<std::uint8_t>, std::string> unprotect_for_user(std::span<const std::uint8_t> blob) {
  // The shortest valid blob is 1 + 12 + 16 = 29 bytes, that of an empty secret. The size is tested
  // first, so blob[0] is not read from an empty span.
  if (blob.size() < 1 + std::tuple_size_v<GcmNonce> + kGcmTagBytes || blob[0] != kBlobVersion)
    return std::unexpected(std::string("not a protected value of this store"));
  auto key = load_wrapping_key(false);
  if (!key) return std::unexpected(key.error());
  GcmNonce nonce{};
  std::copy_n(blob.begin() + 1, nonce.size(), nonce.begin());
  // The ciphertext and tag start at byte 13. Opening fails if the blob was altered, or if it was
  // sealed with another key or label.
  auto plain = aes256gcm_open(*key, nonce, blob.subspan(1 + nonce.size()), as_bytes(kContextLabel));
  wipe_bytes(key->data(), key->size());
  if (!plain) return std::unexpected(std::string("the protected value does not open with this user's key"));
  return std::move(*plain);
}

}  // namespace brindlemar
