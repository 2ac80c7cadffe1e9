// The app lock's commands: passphrase set-up, unlock with the failed-attempt lockout, lock, the
// lock state loaders, and the app-lock and inactivity settings (services/security_service).
#pragma once

#include <span>

#include "commands/command_wrapper.h"

namespace brindlemar {

std::span<const CommandEntry> security_commands();

}  // namespace brindlemar
