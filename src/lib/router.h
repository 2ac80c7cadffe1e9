// The command router: exact, byte-for-byte matching of a command name against the fixed table,
// then the command's wrapper. Runs the command to completion before it returns.
//
// The top layer (src/lib): start-up, routing, the bridge and the host; may use every layer below.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "commands/command_request.h"

namespace brindlemar {

// The reply of the matched command, or nullopt when the name is not in the table (the caller
// then answers "Command {} not found").
std::optional<Reply> dispatch_command(const AppState& state, const CommandRequest& request);

// True when the name is in the table.
bool is_known_command(std::string_view name);

// The bounds of a name the lookup accepts; a longer or shorter one is never looked up.
inline constexpr std::size_t kMinCommandName = 4;
inline constexpr std::size_t kMaxCommandName = 34;

// Every name of every command group, in table order.
std::vector<std::string_view> command_names();

}  // namespace brindlemar
