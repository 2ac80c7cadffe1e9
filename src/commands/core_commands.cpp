/*
 * Answers a liveness call and stores a flag in the application state; neither command needs a
 * registered database.
 */
#include "commands/core_commands.h"

#include "base/logger.h"

namespace brindlemar {

namespace {

std::expected<std::string, std::string> ping() { return std::string("pong"); }

// The state arrives const; the store compiles because `export_reveal` is a mutable atomic.
std::expected<void, std::string> set_export_reveal(const AppState& state, bool reveal) {
  state.export_reveal.store(reveal);
  log_info(kTargetCommands, "Export reveal set to: {}", reveal);
  return {};
}

constexpr CommandEntry kCoreCommands[] = {
    {"ping", &run_command<&ping, NoDb>},
    {"set_export_reveal", &run_command<&set_export_reveal, TakesState, Bool<"reveal">>},
};

}  // namespace

std::span<const CommandEntry> core_commands() { return kCoreCommands; }

}  // namespace brindlemar
