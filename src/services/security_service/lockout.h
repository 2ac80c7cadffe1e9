// The failed-attempt lockout, shared by the unlock and the passphrase change: the same stored
// count, the same threshold and the same lockout rows. The caller holds the database lock.
#pragma once

#include <cstdint>
#include <optional>

#include "encryption/encryption_state.h"

struct sqlite3;

namespace brindlemar {

std::uint64_t now_seconds();

// The stored end of a lockout (seconds since the epoch), when one is stored and readable.
std::optional<std::uint64_t> stored_lockout_until(sqlite3* conn);

struct RunningLockout {
  std::uint32_t failed_attempts = 0;  // the stored count, 3 when missing or unreadable
  std::uint64_t seconds_left = 0;
};

// The stored lockout when it has not yet passed. One that has passed is cleared (its rows and the
// count in memory) and logged, and there is none.
std::optional<RunningLockout> running_lockout(sqlite3* conn, std::uint64_t now);

// One failed attempt: counted in memory and stored; the third consecutive one starts a lockout
// from this moment (after the slow verification) and stores its end.
FailedAttemptOutcome count_failed_attempt(sqlite3* conn);

}  // namespace brindlemar
