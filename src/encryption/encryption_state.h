// The process-wide lock state: the stored passphrase hash as loaded, the data key, the count of
// consecutive failed unlock attempts and whether the passphrase has been proven in this process
// since the last lock. Whether the app counts as locked follows from the proof alone (with the
// stored settings, see `lock_screen_in_force`): there is no second flag that could disagree.
//
// One record, created on first use and never destroyed, behind its own mutex. Every operation
// takes that mutex once, for a short section, and never calls out while holding it. Lock order:
// a caller that holds the database lock may call these; nothing here takes the database lock.
//
// The encryption layer (src/encryption): keys, field encryption, the lock state and the personal-
// value passes; uses db, models and base, and reaches the per-user key store only through the
// interface handed in at start-up.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "encryption/data_key.h"

namespace brindlemar {

inline constexpr std::uint32_t kLockoutAttempts = 3;
inline constexpr std::uint64_t kLockoutSeconds = 300;

struct FailedAttemptOutcome {
  std::uint32_t attempts = 0;
  std::optional<std::uint64_t> lockout_until;  // present only when this failure starts a lockout
};

// Data key.
bool has_encryption_key();
// A copy of the loaded key, taken under the mutex.
std::optional<DataKey> get_encryption_key();
void set_encryption_key(DataKey key);
// Wipes the loaded key (a lock): afterwards nothing in the process can decrypt or encrypt.
void clear_encryption_key();

// Stored passphrase hash as loaded.
bool has_passphrase();
std::optional<std::string> get_passphrase_hash();

// Loads what the settings hold: the hash (absent clears it) and the failed-attempt count carried
// over from the stored count. Loading with the lock off counts as proven (the page opens without
// asking) where no passphrase is stored or a key is loaded; without a key the passphrase must
// open the values first. Loading with the lock on and a hash stored is a start of the lock screen and locks as
// `apply_lock` does, and the data key is wiped with it; otherwise the key is not touched.
void load_lock_state(std::optional<std::string> passphrase_hash, std::uint32_t failed_attempts, bool app_lock_enabled);

// Counts one failure, after the `stored` ones (another process on the same file counts there
// too); from the third consecutive one, a fresh lockout of 300 seconds from `now` starts and is
// held in the process (besides any row the caller stores). The reset ends both.
FailedAttemptOutcome record_failed_attempt(std::uint64_t now, std::uint32_t stored = 0);
void reset_failed_attempts();
std::uint32_t failed_attempts();
// The end of the lockout this process counted, whether or not its row could be stored.
std::optional<std::uint64_t> held_lockout_until();

// A proven unlock: `unlock_app` verified the passphrase. Clears the failed-attempt count, loads
// the key and the hash, marks the passphrase proven and ends the set-up's codes.
void apply_unlock(DataKey key, std::optional<std::string> passphrase_hash);
// A passphrase change or recovery reset was committed: the new key and hash are loaded, the
// passphrase counts as proven and the failed-attempt count stays as it was.
void apply_passphrase_change(DataKey key, std::string passphrase_hash);
// A new passphrase was stored by set-up: the hash is loaded, nothing proven, and the set-up's
// recovery codes are due.
void apply_new_passphrase(std::string passphrase_hash);
// A lock: the passphrase is no longer proven and the set-up's codes are no longer due. The key
// is the caller's to wipe (with the app lock off it stays).
void apply_lock();

// Whether this process stored the passphrase (set-up) and has since issued no recovery codes,
// unlocked, locked or loaded the lock state: the one time codes may be issued at the lock screen.
bool setup_recovery_codes_due();
void end_setup_recovery_codes();

// Whether the passphrase has been proven in this process since the last lock (or the state was
// loaded with the app lock off). A lock, a lock-state load with the lock on and `set_passphrase`
// end it.
bool passphrase_proven();

// Returns the state to its creation values. For tests, which run several "processes" in one.
void reset_encryption_state();

}  // namespace brindlemar
