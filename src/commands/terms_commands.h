// The commands of a trust's terms and clauses: generating, previewing and storing the terms,
// the clause configuration and its drafts, the template catalogue and the asset-transfer wording.
#pragma once

#include <span>

#include "commands/command_wrapper.h"

namespace brindlemar {

std::span<const CommandEntry> terms_commands();

}  // namespace brindlemar
