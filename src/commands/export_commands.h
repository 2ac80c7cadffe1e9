// The commands of documents and exports: the Trust Agreement as PDF, DOCX and JSON, and the
// certificate of trust as text and as PDF.
#pragma once

#include <span>

#include "commands/command_wrapper.h"

namespace brindlemar {

std::span<const CommandEntry> export_commands();

}  // namespace brindlemar
