// The commands of the full backup, its import and the unencrypted backup.
#pragma once

#include <span>

#include "commands/command_wrapper.h"

namespace brindlemar {

std::span<const CommandEntry> backup_commands();

}  // namespace brindlemar
