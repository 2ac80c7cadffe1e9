// `ping` and `set_export_reveal`: the commands of the bridge itself.
#pragma once

#include <span>

#include "commands/command_wrapper.h"

namespace brindlemar {

std::span<const CommandEntry> core_commands();

}  // namespace brindlemar
