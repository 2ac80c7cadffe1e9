// The capability "default" of the window `main`: the plug-in commands the page may call.
// Application commands are never checked against it. Immutable; safe from any thread.
#pragma once

#include <span>
#include <string_view>

namespace brindlemar {

// "plugin:" + plug-in + "|" + command, for each of the granted commands.
std::span<const std::string_view> granted_plugin_commands();

// Exact, byte-for-byte membership in the grant.
bool is_plugin_command_granted(std::string_view name);

}  // namespace brindlemar
