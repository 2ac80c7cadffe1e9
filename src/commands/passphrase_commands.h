// The passphrase change and the recovery codes: `change_passphrase`, `get_recovery_codes`,
// `verify_recovery_code` and `reset_passphrase_with_recovery` (services/security_service).
#pragma once

#include <span>

#include "commands/command_wrapper.h"

namespace brindlemar {

std::span<const CommandEntry> passphrase_commands();

}  // namespace brindlemar
