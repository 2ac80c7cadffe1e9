// The passphrase change and the recovery codes: `change_passphrase`, `get_recovery_codes`,
// `verify_recovery_code` and `reset_passphrase_with_recovery`.
//
// A change or reset computes the new hash, key and stored key form first, then stores them with
// every re-encrypted personal value in one transaction; the lock state in memory follows only a
// committed write, so a failure or a crash leaves the old passphrase and all data as they were.
// Bodies hold the database lock for their whole run and take the lock state's mutex inside it.
// They never log a passphrase, a recovery code, a key or their arguments and results.
#pragma once

#include <span>

#include "commands/command_wrapper.h"

namespace brindlemar {

std::span<const CommandEntry> passphrase_commands();

inline constexpr const char* kCurrentPassphraseIncorrectText = "Current passphrase is incorrect";
inline constexpr const char* kInvalidRecoveryCodeText = "Invalid or already used recovery code";
inline constexpr const char* kRecoveryCodesWhileLockedText = "Unlock the app before creating new recovery codes";
inline constexpr const char* kProtectNewKeyFailedText =
    "Could not protect the new encryption key for storage; nothing was changed";

}  // namespace brindlemar
