#include "lib/bridge.h"

#include <fmt/format.h>

#include "lib/capability.h"
#include "lib/router.h"

namespace brindlemar {

Reply bridge_invoke(const AppState& state, std::string_view command, const Payload& payload, PluginHost* plugins) {
  if (command.starts_with("plugin:")) {
    if (!is_plugin_command_granted(command))
      return Reply::failure(fmt::format("Command {} not allowed by ACL", command));
    if (plugins != nullptr) {
      if (auto reply = plugins->invoke(command, payload)) return std::move(*reply);
    }
    // Granted, but a query of a shell facility this program does not have (menus, trays, ...).
    return Reply::failure(fmt::format("Command {} is not available in this application", command));
  }
  if (auto reply = dispatch_command(state, CommandRequest{command, payload})) return std::move(*reply);
  return Reply::failure(fmt::format("Command {} not found", command));
}

}  // namespace brindlemar
