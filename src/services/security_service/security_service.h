// The app lock and the passphrase: set-up, unlock with the failed-attempt lockout, lock, the
// lock-state loaders, the app-lock and inactivity settings, the passphrase change, and the
// recovery codes with the reset they allow. Owns the settings rows of the lock and the
// `recovery_codes` table; uses db, encryption (key derivation, field encryption, the lock state
// in memory) and models, nothing above.
//
// Every function that takes the database holds its lock for the whole run and takes the lock
// state's mutex inside it (database first). A change of several rows is one transaction, and the
// lock state in memory follows only a committed write, so a failure or a crash leaves the old
// passphrase and all data as they were. Nothing here logs a passphrase, a recovery code, a key or
// an argument or result.
#pragma once

#include <cstdint>
#include <expected>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "db/database.h"
#include "models/lock_state.h"

namespace brindlemar {

// --- set-up, unlock, lock, state loads ---------------------------------------------------------
// `get_lock_state`, `init_lock_state` and `check_lock_status` answer locked exactly while
// `lock_screen_in_force` holds, that is while the router refuses the data commands. The first two
// load the state from the settings as a start of the page does, and with the app lock on and a
// passphrase stored that start locks, as `lock_app` does.
std::expected<std::string, std::string> set_passphrase(Database& db, std::string passphrase);
std::expected<UnlockResult, std::string> unlock_app(Database& db, std::string passphrase);
// Locks the process (the passphrase must be given again; with the app lock on the key goes too)
// and answers success: the stored locked mark is written where it can be, and only logged where
// it cannot, since no start reads the lock from it.
std::expected<void, std::string> lock_app(Database& db);
std::expected<LockState, std::string> get_lock_state(Database& db);
std::expected<bool, std::string> init_lock_state(Database& db);
std::expected<bool, std::string> check_lock_status(Database& db);
std::expected<bool, std::string> has_passphrase_command();

// Whether the lock screen is in force: a passphrase is stored, it has not been proven in this
// process since the last lock (or start), and the app lock is on or, with it off, the state is
// loaded and no key is (a process that cannot read the stored key asks for the passphrase). While it is,
// the router answers only the commands the lock screen needs. The first form takes the
// database lock; the second runs under the caller's.
bool app_lock_in_force(Database& db);
bool lock_screen_in_force(sqlite3* conn);

// --- settings ------------------------------------------------------------------------------------
std::expected<bool, std::string> get_app_lock_enabled(Database& db);
std::expected<void, std::string> set_app_lock_enabled(Database& db, bool enabled);
std::expected<std::uint32_t, std::string> get_inactivity_timeout(Database& db);
std::expected<void, std::string> set_inactivity_timeout(Database& db, std::uint32_t minutes);

// --- passphrase change and recovery --------------------------------------------------------------
std::expected<std::string, std::string> change_passphrase(Database& db, std::string current, std::string next);
std::expected<nlohmann::json, std::string> get_recovery_codes(Database& db);
std::expected<bool, std::string> verify_recovery_code(Database& db, std::string code);
std::expected<std::string, std::string> reset_passphrase_with_recovery(Database& db, std::string recovery_code,
                                                                       std::string next);

// The refusal of `set_app_lock_enabled(false)` at the lock screen.
inline constexpr const char* kAppLockOffWhileLockedText = "Unlock the app before turning the app lock off";
inline constexpr const char* kPassphraseAlreadySetText =
    "A passphrase is already set; change it from the security settings";
inline constexpr const char* kCurrentPassphraseIncorrectText = "Current passphrase is incorrect";
// An unlock or passphrase change whose attempt could not be recorded: the database cannot be
// written (a full disk, a file-size limit, a read-only file, another program's write lock). No
// passphrase is let in then; the first text when nothing was compared, the second when the
// outcome could not be stored (it counts as a failed attempt in this process).
inline constexpr const char* kAttemptNotCheckedText =
    "The passphrase was not checked: the attempt could not be recorded ({}). Make sure the disk has free space, "
    "the data folder can be written and no other program is using it, then try again.";
inline constexpr const char* kAttemptNotStoredText =
    "The passphrase was not accepted: the attempt could not be recorded ({}), so it counts as a failed attempt. "
    "Make sure the disk has free space and the data folder can be written, then try again.";
inline constexpr const char* kInvalidRecoveryCodeText = "Invalid or already used recovery code";
inline constexpr const char* kRecoveryCodesWhileLockedText = "Unlock the app before creating new recovery codes";
inline constexpr const char* kProtectNewKeyFailedText =
    "Could not protect the new encryption key for storage; nothing was changed";
inline constexpr const char* kResetKeyDoesNotOpenText =
    "The stored encryption key does not open the encrypted personal data, so the passphrase was not reset; "
    "nothing was changed";

}  // namespace brindlemar
