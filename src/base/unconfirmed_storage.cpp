/*
 * Counts each thread's notes upward without ever resetting them, so nested scopes compare against
 * their own start undisturbed.
 */
#include "base/unconfirmed_storage.h"

namespace brindlemar {

namespace {

thread_local unsigned long notes = 0;

}  // namespace

void note_unconfirmed_storage() { ++notes; }

UnconfirmedStorageScope::UnconfirmedStorageScope() : at_start_(notes) {}

bool UnconfirmedStorageScope::noted() const { return notes != at_start_; }

}  // namespace brindlemar
