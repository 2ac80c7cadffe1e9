// What answers while the app lock holds. With a passphrase stored, the app lock on and the
// passphrase not yet proven in this process (a fresh start, or after `lock_app`), the router
// refuses every command with "The app is locked" and runs nothing, except the ones listed here:
// start-up, the lock screen, set-up and its recovery codes, recovery, and the settings the lock
// screen reads. A new command is refused while locked until it is added to this list.
#pragma once

#include <optional>
#include <string_view>

#include "commands/command_request.h"

namespace brindlemar {

inline constexpr std::string_view kAppLockedText = "The app is locked";

bool allowed_while_locked(std::string_view command);

// The refusal for a command that may not run now; nothing when it may.
std::optional<Reply> refusal_while_locked(const AppState& state, std::string_view command);

}  // namespace brindlemar
