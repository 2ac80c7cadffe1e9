// The app lock's commands: passphrase set-up, unlock with the failed-attempt lockout, lock, the
// lock state loaders, and the app-lock and inactivity settings.
//
// Bodies that take the database hold its lock for their whole run and take the lock state's
// mutex inside it (database first). They never log a passphrase, a key or their arguments.
#pragma once

#include <span>

#include "commands/command_wrapper.h"

namespace brindlemar {

std::span<const CommandEntry> security_commands();

// The refusal of `set_app_lock_enabled(false)` at the lock screen.
inline constexpr const char* kAppLockOffWhileLockedText =
    "Unlock the app before turning the app lock off";
inline constexpr const char* kPassphraseAlreadySetText =
    "A passphrase is already set; change it from the security settings";

}  // namespace brindlemar
