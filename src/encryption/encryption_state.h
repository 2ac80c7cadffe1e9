// The process-wide lock state: the stored passphrase hash as loaded, the data key, the locked
// flag, the count of consecutive failed unlock attempts and whether the passphrase has been
// proven in this process since the last lock.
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

// Locked flag (what `check_lock_status` answers).
bool is_locked();
void mark_locked();
void mark_unlocked();
void set_locked(bool locked);

// Stored passphrase hash as loaded.
bool has_passphrase();
std::optional<std::string> get_passphrase_hash();

// Loads what the settings hold: the hash (absent clears it), the locked flag and the failed-attempt
// count carried over from the stored count. The data key is not touched. Loading with the lock
// off counts as proven (the page opens without asking).
void load_lock_state(std::optional<std::string> passphrase_hash, bool locked, std::uint32_t failed_attempts,
                     bool app_lock_enabled);

// Counts one failure; from the third consecutive one, a fresh lockout of 300 seconds from `now`
// starts and the locked flag is set.
FailedAttemptOutcome record_failed_attempt(std::uint64_t now);
void reset_failed_attempts();
std::uint32_t failed_attempts();

// A proven unlock: `unlock_app` verified the passphrase. Clears the
// locked flag and the failed-attempt count, loads the key and the hash, marks the passphrase
// proven.
void apply_unlock(DataKey key, std::optional<std::string> passphrase_hash);
// A passphrase change or recovery reset was committed: the new key and hash are loaded, the
// locked flag is set as given, the passphrase counts as proven and the failed-attempt count
// stays as it was.
void apply_passphrase_change(DataKey key, std::string passphrase_hash, bool locked);
// A new passphrase was stored by set-up: the hash is loaded, the flag set, nothing proven, and
// the set-up's recovery codes are due.
void apply_new_passphrase(std::string passphrase_hash);

// Whether this process stored the passphrase (set-up) and has issued no recovery codes since:
// the one time codes may be issued at the lock screen.
bool setup_recovery_codes_due();
void end_setup_recovery_codes();

// Whether the passphrase has been proven in this process since the last lock (or the state was
// loaded with the app lock off). `lock_app` and `set_passphrase` end it.
bool passphrase_proven();
void end_proof();

// Returns the state to its creation values. For tests, which run several "processes" in one.
void reset_encryption_state();

}  // namespace brindlemar
