// The dialog and shell plug-ins: decodes the page's arguments of "plugin:dialog|open",
// "plugin:dialog|save", "plugin:dialog|message" and "plugin:shell|open", checks them, and calls
// the dialogs and the URL opener it was given (platform/dialogs.h: the window's real ones or the
// host's scripted ones). The capability check happens before, in the bridge.
#pragma once

#include <optional>
#include <string_view>

#include "commands/command_request.h"
#include "platform/dialogs.h"

namespace brindlemar {

// The native plug-ins (dialogs, opening links). Returns nullopt for a plug-in command it does not
// implement.
class PluginHost {
 public:
  virtual ~PluginHost() = default;
  virtual std::optional<Reply> invoke(std::string_view command, const Payload& payload) = 0;
};

// The addresses "plugin:shell|open" accepts: mailto:, tel:, http:// or https://, then at least
// one word character and at least one more character.
inline constexpr std::string_view kShellOpenPattern = R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)";
bool shell_open_path_allowed(std::string_view path);

class NativePlugins : public PluginHost {
 public:
  NativePlugins(Dialogs& dialogs, UrlOpener& opener) : dialogs_(dialogs), opener_(opener) {}
  std::optional<Reply> invoke(std::string_view command, const Payload& payload) override;

 private:
  Dialogs& dialogs_;
  UrlOpener& opener_;
};

}  // namespace brindlemar
