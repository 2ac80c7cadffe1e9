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
#include "commands/plugin_commands.h"
#include "platform/window_shell.h"

namespace brindlemar {

// One request as the page posts it and as the headless host reads it from a line:
// {"cmd": "<name>", "args": <any JSON>, "id": <any JSON, the host's only>}; `args` missing
// counts as {}, `id` missing as null. The error says why the text is not such a request.
struct BridgeRequest {
  nlohmann::json id;
  std::string cmd;
  Payload payload;
};
// The parse leaves no copy of the text's strings in freed memory, and `wipe_bridge_request`
// wipes those in the request once it has been answered: any of them may be a passphrase or a
// recovery code.
std::expected<BridgeRequest, std::string> parse_bridge_request(std::string_view text);
void wipe_bridge_request(BridgeRequest& request);

// The plug-ins come from the window (real dialogs) or the headless host (scripted ones).
Reply bridge_invoke(const AppState& state, std::string_view command, const Payload& payload,
                    PluginHost* plugins = nullptr);

// The headless host's reply line: {"id":..,"ok":true,"value":<JSON>} (with ,"warning":<text>
// after the value when a success carries one) or {"id":..,"ok":false,"error":<text>} (no id when
// `id` is a null pointer). Built at its final size, so no partial copy of a value (a recovery
// code) is left in a freed buffer.
std::string reply_envelope(const nlohmann::json* id, bool ok, std::string_view text, std::string_view warning = {});
// The window's form, which wraps nothing around a value so that a large reply is never copied:
// the value's JSON text as it is, or "!" and the error as a JSON string ("!" starts no JSON text);
// a success with a warning is "?", the warning as a JSON string, a line feed and the value.
std::string bridge_reply_text(bool ok, std::string text, std::string_view warning = {});

// The window's requests, answered through the bridge with its dialogs and link opener.
class BridgePageRequests : public PageRequests {
 public:
  explicit BridgePageRequests(const AppState& state) : state_(state) {}
  std::string answer(std::string_view request_text, Dialogs& dialogs, UrlOpener& opener) override;
  std::string refusal(std::string_view error_text) override {
    return bridge_reply_text(false, std::string(error_text));
  }

 private:
  const AppState& state_;
};

}  // namespace brindlemar
