// The commands of amendments: the amendments of a trust with their clauses and signatures,
// amendment clauses in the terms and their promotion to global templates, and terms versions.
#pragma once

#include <span>

#include "commands/command_wrapper.h"

namespace brindlemar {

std::span<const CommandEntry> amendment_commands();

}  // namespace brindlemar
