// Random (version 4) UUIDs in their 36-character lower-case hyphenated form, from the system's
// random source.
#pragma once

#include <cstddef>
#include <string>

namespace brindlemar {

std::string new_uuid_v4();

// The same UUIDs for a run that makes many: the random bytes are drawn from the source a few
// thousand at a time instead of once per id. Not for sharing between threads; meant to live for
// one operation, not across a fork.
class UuidBatch {
 public:
  std::string next();

 private:
  unsigned char bytes_[4096]{};
  std::size_t used_ = sizeof bytes_;
};

}  // namespace brindlemar
