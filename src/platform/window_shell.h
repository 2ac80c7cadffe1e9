// The native window: one GTK window `main` with a WebKit web view that shows the embedded page
// from app://localhost/, the bridge that carries the page's requests to the command handler, and
// the event loop. The only interface to the GTK layer (src/platform/gtk); it includes no GTK.
//
// Order: the window is created and shown, then the setup hook runs (a failure ends the process
// with status 101 before any request is handled), then the page loads. Requests are handled on
// the main thread one at a time, in arrival order, including while a modal dialog is open.
// Returns 0 when the window has been closed.
//
// The platform layer (src/platform): the operating-system seams only; uses base, models and the
// encryption interfaces it implements, nothing from commands or lib.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "platform/app_context.h"
#include "platform/dialogs.h"

namespace brindlemar {

struct ShellOptions {
  // Lets WebKitWebDriver control the window (developer tools on as well).
  bool automation = false;
  // Test-only, with `automation`: scripted dialog answers and the record of dialog options and
  // opened links (formats in platform/scripted_plugins.h).
  std::filesystem::path dialog_script;
  std::filesystem::path plugin_log;
  // Debug builds only: load the page from the development server.
  bool dev_server = false;
  // Benchmarks and tests: print "first-command" on standard output when the first request
  // arrives, and again for the page loaded anew after its web process ended.
  bool startup_probe = false;
};

using SetupHook = std::function<std::expected<void, std::string>()>;

// What the window asks of the application for the page: the reply text for one request text
// (its plug-ins use the window's dialogs and link opener), and the reply text of a request the
// window refuses itself. Called on the main thread; never throws.
class PageRequests {
 public:
  virtual ~PageRequests() = default;
  virtual std::string answer(std::string_view request_text, Dialogs& dialogs, UrlOpener& opener) = 0;
  virtual std::string refusal(std::string_view error_text) = 0;
};

// A modal error message box before any window exists, for a start that cannot go on; returns
// when the user closes it, at once when there is no display. The text is shown as plain text,
// under the product's name.
void show_startup_error(const AppIdentity& identity, std::string_view text);

// `data_dir` is where the web view keeps its storage (the resolved application-data directory,
// or an error when it could not be resolved: the hook then fails too).
int run_window_shell(const AppContext& context, const ShellOptions& options,
                     const std::expected<std::filesystem::path, std::string>& data_dir, const SetupHook& setup,
                     PageRequests& requests);

}  // namespace brindlemar
