// Changes that are stored but whose last flush the disk refused: a transaction committed before
// the flush of the journal's folder failed, a file renamed into place before its folder's flush
// failed. Such a change is not undone (it is in the file and may already be on disk); the layer
// that saw it notes it here, and the bridge turns the note into a warning on the success reply
// of the request that made it. Notes are kept per thread: a request runs on one thread from its
// start to its reply. Thread-safe.
#pragma once

#include <string_view>

namespace brindlemar {

// The warning a success reply carries when a change it made was stored unconfirmed.
inline constexpr std::string_view kUnconfirmedStorageText =
    "Saved, but the disk did not confirm that the change is stored for good (a flush of its folder "
    "failed). Check the disk and keep a backup elsewhere.";

// Called by the layer that kept a change whose flush failed.
void note_unconfirmed_storage();

// Sees this thread's notes from its construction on; scopes may nest.
class UnconfirmedStorageScope {
 public:
  UnconfirmedStorageScope();
  ~UnconfirmedStorageScope() = default;
  UnconfirmedStorageScope(const UnconfirmedStorageScope&) = delete;
  UnconfirmedStorageScope& operator=(const UnconfirmedStorageScope&) = delete;
  // Whether a change made since the scope began was stored unconfirmed.
  bool noted() const;

 private:
  unsigned long at_start_;
};

}  // namespace brindlemar
