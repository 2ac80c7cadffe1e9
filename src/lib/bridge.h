// The command bridge between a caller (the window's page, or the headless host) and the router:
// plug-in commands ("plugin:<plug-in>|<command>") go through the capability check first and are
// refused "Command {} not allowed by ACL" outside the grant; application commands go to the
// router, and a name the router does not know answers "Command {} not found".
// The caller makes sure the request comes from the application's own page.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "commands/command_request.h"

namespace brindlemar {

// The native plug-ins (dialogs, opening links). The window supplies real ones; the headless
// host supplies scripted ones for tests. Returns nullopt for a plug-in command it does not
// implement.
class PluginHost {
 public:
  virtual ~PluginHost() = default;
  virtual std::optional<Reply> invoke(std::string_view command, const Payload& payload) = 0;
};

// One request as the page posts it and as the headless host reads it from a line:
// {"cmd": "<name>", "args": <any JSON>, "id": <any JSON, the host's only>}; `args` missing
// counts as {}, `id` missing as null. The error says why the text is not such a request.
struct BridgeRequest {
  nlohmann::json id;
  std::string cmd;
  Payload payload;
};
std::expected<BridgeRequest, std::string> parse_bridge_request(std::string_view text);

Reply bridge_invoke(const AppState& state, std::string_view command, const Payload& payload,
                    PluginHost* plugins = nullptr);

}  // namespace brindlemar
