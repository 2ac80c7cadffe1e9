/*
 * Turns a request text into an id, a command name and a payload, runs the command and words the
 * reply. A page request goes through parsing, invocation and wording in one call of answer(),
 * which wipes the request on its way out. A plug-in name must pass the grant before the plug-in
 * host sees it; other names go to the router. The two reply forms differ only in how they wrap the
 * value, the error and the warning.
 */
#include "lib/bridge.h"

#include <fmt/format.h>

#include "base/logger.h"
#include "base/unconfirmed_storage.h"
#include "encryption/secret_text.h"
#include "lib/capability.h"
#include "lib/router.h"
#include "models/json_parse.h"
#include "models/json_text.h"
#include "models/utf8.h"
#include "platform/stack_wipe.h"

namespace brindlemar {

std::expected<BridgeRequest, std::string> parse_bridge_request(std::string_view text) {
  // The payload's limit, with the request object around it.
  auto request = parse_secret_json_limited(text, kMaxJsonDepth, /*enclosing_levels=*/1);
  if (!request) return std::unexpected(request.error());
  if (!request->is_object()) return std::unexpected(std::string("a request must be a JSON object"));
  const auto cmd = request->find("cmd");
  if (cmd == request->end() || !cmd->is_string())
    return std::unexpected(std::string("a request needs a \"cmd\" string"));
  const auto id = request->find("id");
  const auto args = request->find("args");
  // The id and the arguments are moved out of the parsed tree, so no second copy of their strings
  // is made. Missing `args` become {}, while an explicit null stays null.
  return BridgeRequest{id == request->end() ? nlohmann::json(nullptr) : std::move(*id), cmd->get<std::string>(),
                       args == request->end() ? Payload(nlohmann::json::object()) : Payload(std::move(*args))};
}

void wipe_bridge_request(BridgeRequest& request) {
  if (auto* json = std::get_if<nlohmann::json>(&request.payload)) wipe_json_strings(*json);
  else if (auto* raw = std::get_if<RawBytes>(&request.payload)) wipe_text(raw->bytes);
}

namespace {

Reply invoked(const AppState& state, std::string_view command, const Payload& payload, PluginHost* plugins) {
  if (command.starts_with("plugin:")) {
    if (!is_plugin_command_granted(command))
      return Reply::failure(fmt::format("Command {} not allowed by ACL", command));
    if (plugins != nullptr) {
      // An empty result means the plug-in host did not take the command; it ends in the same
      // failure as having no host at all.
      if (auto reply = plugins->invoke(command, payload)) return std::move(*reply);
    }
    // Granted, but a query of a shell facility this program does not have (menus, trays, ...).
    return Reply::failure(fmt::format("Command {} is not available in this application", command));
  }
  auto reply = dispatch_command(state, CommandRequest{command, payload});
  if (!reply) return Reply::failure(fmt::format("Command {} not found", command));
  // After these the lock may have come into force: what earlier commands read and left in the
  // stack below this frame goes with the key.
  if (command == "lock_app" || command == "set_app_lock_enabled" || command == "init_lock_state" ||
      command == "get_lock_state")
    wipe_unused_stack();
  return std::move(*reply);
}

}  // namespace

Reply bridge_invoke(const AppState& state, std::string_view command, const Payload& payload, PluginHost* plugins) {
  // Opened before the command runs, because noted() is asked once it has returned. A failed reply
  // gets no such warning.
  const UnconfirmedStorageScope unconfirmed;
  Reply reply = invoked(state, command, payload, plugins);
  if (reply.ok && unconfirmed.noted()) reply.warning = kUnconfirmedStorageText;
  return reply;
}

std::string reply_envelope(const nlohmann::json* id, bool ok, std::string_view text, std::string_view warning) {
  // The id and the warning are written out first so that their lengths are known when the line's
  // buffer is reserved.
  std::string id_text;
  if (id != nullptr) write_json_value(id_text, *id);
  std::string warning_text;
  if (ok && !warning.empty()) {
    warning_text = ",\"warning\":";
    write_json_string(warning_text, sanitize_utf8(warning));
  }
  std::string out;
  // Room for the value and the line's end (the host adds it).
  out.reserve(id_text.size() + text.size() + warning_text.size() + 32);
  out += '{';
  if (id != nullptr) {
    out += "\"id\":";
    out += id_text;
    out += ',';
  }
  if (ok) {
    out += "\"ok\":true,\"value\":";
    // Appended without quoting or escaping, so a successful reply must already be JSON text; an
    // error is plain text and is quoted below.
    out += text;
    out += warning_text;
  } else {
    out += "\"ok\":false,\"error\":";
    write_json_string(out, sanitize_utf8(text));
  }
  out += '}';
  return out;
}

std::string bridge_reply_text(bool ok, std::string text, std::string_view warning) {
  if (ok && !warning.empty()) {
    // Rare: the value is copied once behind its warning.
    std::string out = "?";
    // JSON escapes a line feed inside a string, so the first raw one ends the warning: value 5
    // with warning "w" gives ?"w", a line feed, then 5.
    write_json_string(out, sanitize_utf8(warning));
    out += '\n';
    out += text;
    return out;
  }
  // The parameter is taken by value and moved out here, so a caller that moves its text in pays
  // for no copy.
  if (ok) return text;
  std::string out = "!";
  write_json_string(out, sanitize_utf8(text));
  return out;
}

std::string BridgePageRequests::answer(std::string_view request_text, Dialogs& dialogs, UrlOpener& opener) {
  auto request = parse_bridge_request(request_text);
  if (!request) return refusal(request.error());
  // Declared after the request and outside the try block, so it is destroyed before the request is
  // and wipes it after a normal reply as well as after a caught exception.
  struct WipeRequest {
    BridgeRequest& request;
    explicit WipeRequest(BridgeRequest& wiped) : request(wiped) {}
    WipeRequest(const WipeRequest&) = delete;
    WipeRequest& operator=(const WipeRequest&) = delete;
    WipeRequest(WipeRequest&&) = delete;
    WipeRequest& operator=(WipeRequest&&) = delete;
    ~WipeRequest() { wipe_bridge_request(request); }
  } wipe{*request};
  try {
    NativePlugins plugins(dialogs, opener);
    Reply reply = bridge_invoke(state_, request->cmd, request->payload, &plugins);
    return bridge_reply_text(reply.ok, std::move(reply.text), reply.warning);
  } catch (const std::exception& e) {
    (void)e;  // its text may quote the request
    log_error(kTargetLib, "A request failed unexpectedly");
    return refusal("internal error");
  }
}

}  // namespace brindlemar
