#include "lib/bridge.h"

#include <fmt/format.h>

#include "lib/router.h"

namespace brindlemar {

Reply bridge_invoke(const AppState& state, std::string_view command, const Payload& payload, PluginHost* plugins) {
  if (command.starts_with("plugin:")) {
    if (plugins != nullptr) {
      if (auto reply = plugins->invoke(command, payload)) return std::move(*reply);
    }
    return Reply::failure(fmt::format("Command {} not allowed by ACL", command));
  }
  if (auto reply = dispatch_command(state, CommandRequest{command, payload})) return std::move(*reply);
  return Reply::failure(fmt::format("Command {} not found", command));
}

}  // namespace brindlemar
