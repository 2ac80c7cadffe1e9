// The failed-attempt lockout, shared by the unlock and the passphrase change: the same stored
// count, the same threshold and the same lockout rows. The caller holds the database lock.
//
// A passphrase is checked only inside the transaction that stores the attempt's outcome, after
// that transaction has read the lockout and the count (a second process on the same file may
// have changed both since any earlier read), and the answer waits for its commit: a failure that cannot be stored is
// never answered as a plain failure, it still counts in the process (and the lockout it starts holds there), and a
// right passphrase is let in only where a wrong one would have been stored.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "encryption/encryption_state.h"

struct sqlite3;

namespace brindlemar {

std::uint64_t now_seconds();

// The count of failed attempts the database holds; nothing where its row is missing or unreadable.
std::optional<std::uint32_t> stored_failed_attempts(sqlite3* conn);

// The end of the lockout (seconds since the epoch): the later of the stored one and the one this
// process counted, when there is one.
std::optional<std::uint64_t> lockout_end(sqlite3* conn);

struct RunningLockout {
  std::uint32_t failed_attempts = 0;  // the count, at least 3
  std::uint64_t seconds_left = 0;
};

// The lockout when it has not yet passed. One that has passed is cleared (its rows and the count
// in memory) and logged, and there is none.
std::optional<RunningLockout> running_lockout(sqlite3* conn, std::uint64_t now);

// A lockout that has passed: its rows are deleted (a failure is left for the next read) and the
// count in memory starts again.
void end_lockout(sqlite3* conn);

// One failed attempt, inside the caller's transaction: counted in memory after the stored count
// and its rows written; the third consecutive one starts a lockout from this moment (after the
// slow verification) and stores its end. A row that cannot be written is the error; the count in memory stands.
std::expected<FailedAttemptOutcome, std::string> store_failed_attempt(sqlite3* conn);

// What became of one attempt's transaction, for its answer when the transaction failed.
struct AttemptRecord {
  bool began = false;    // the transaction was open, so the attempt could be stored
  bool counted = false;  // the comparison failed and was counted in memory
  bool storing = false;  // the outcome's rows were being written (the passphrase was compared)

  // The answer to a failed transaction. One that could not begin checked nothing. One that failed
  // while storing the outcome counts as a failed attempt, whatever the comparison gave, so the
  // answers and the count say nothing of the passphrase; other errors stand as they are.
  std::string refusal(std::string error);
};

}  // namespace brindlemar
