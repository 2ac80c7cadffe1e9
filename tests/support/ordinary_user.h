// A stretch of a test with an ordinary user's rights. `make test` runs as root here, and root
// writes through permission bits: a check that a file or folder the user may not write is
// refused needs a process those bits hold for.
#pragma once

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <string>

namespace brindlemar::testing {

class OrdinaryUser {
 public:
  // As root: the real and effective user ids become nobody's until the object goes, and root
  // stays the saved id so they can come back (the ids are the process's, so all its threads
  // change with them). As anyone else: nothing changes, the bits already hold.
  static std::expected<OrdinaryUser, std::string> become();
  OrdinaryUser(OrdinaryUser&& other) noexcept : restore_(other.restore_) { other.restore_ = false; }
  OrdinaryUser& operator=(OrdinaryUser&&) = delete;
  ~OrdinaryUser();

 private:
  explicit OrdinaryUser(bool restore) : restore_(restore) {}
  bool restore_ = false;
};

// The user nobody, whom `OrdinaryUser` becomes.
inline constexpr uid_t kNobody = 65534;

// As root: gives `folder` and everything in it to nobody, as a user's own files are theirs, so
// only the permission bits a test sets refuse that user. As anyone else: nothing changes.
void hand_to_ordinary_user(const std::filesystem::path& folder);

}  // namespace brindlemar::testing
