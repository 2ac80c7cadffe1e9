// The commands of trusts and their parties: trusts, the eight entity kinds, grantor versions,
// the tax identifier, asset beneficiaries and the audit log.
#pragma once

#include <span>

#include "commands/command_wrapper.h"

namespace brindlemar {

std::span<const CommandEntry> trust_commands();

}  // namespace brindlemar
