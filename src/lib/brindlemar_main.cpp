// brindlemar: the application. Start-up in order: the logger, "Brindlemar starting...", the
// application context built on its own thread, then the window, whose setup hook opens the
// database; the process ends with status 0 when the window is closed and 101 on a fatal
// start-up failure.
//
// A user starts the program without options; --help and --version answer on standard output
// and end without opening a window or touching the data folder. The others are for tests and
// development:
//   --automation            let WebKitWebDriver control the window
//   --dialog-script FILE    with --automation: scripted file-dialog answers
//   --plugin-log FILE       with --automation: record of dialog options and opened links
//   --startup-probe         print "first-command" when the page's first request arrives (and
//                           again after the page is loaded anew when its process ended)
//   --dev-server            debug builds: load the page from the development server
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "base/logger.h"
#include "lib/bridge.h"
#include "lib/setup.h"
#include "lib/startup.h"
#include "platform/embedded_assets.h"
#include "platform/heap_reuse.h"
#include "platform/paths.h"
#include "platform/window_shell.h"

namespace {

int usage(const char* wrong) {
  std::fprintf(stderr, "brindlemar: unknown option %s\nTry 'brindlemar --help' for the options.\n", wrong);
  return 2;
}

int print_help(const brindlemar::AppIdentity& identity) {
  const std::string product(identity.product_name), description(identity.description);
  const std::string id(identity.identifier);
  std::printf(
      "Usage: brindlemar [OPTION]\n"
      "%s: %s. Started without options, it opens its window.\n"
      "\n"
      "  --help     show this help and exit\n"
      "  --version  show the version and exit\n"
      "\n"
      "For tests and development:\n"
      "  --automation           let WebKitWebDriver control the window\n"
      "  --dialog-script FILE   with --automation: answer the file dialogs from FILE\n"
      "  --plugin-log FILE      with --automation: record dialog options and opened links in FILE\n"
      "  --startup-probe        print \"first-command\" when the page's first request arrives\n"
      "\n"
      "The data is kept in $XDG_DATA_HOME/%s (by default ~/.local/share/%s).\n",
      product.c_str(), description.c_str(), id.c_str(), id.c_str());
  return std::fflush(stdout) == 0 ? 0 : 1;
}

int print_version(const brindlemar::AppIdentity& identity) {
  const std::string product(identity.product_name), version(identity.version);
  std::printf("%s %s\n", product.c_str(), version.c_str());
  return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // Here, not at file scope, where a unity build would carry it into the GTK layer's files.
  using namespace brindlemar;
  const bool heap_kept = keep_freed_heap_memory();
  ShellOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help") return print_help(AppIdentity{});
    if (arg == "--version") return print_version(AppIdentity{});
    if (arg == "--automation") options.automation = true;
    else if (arg == "--dialog-script" && i + 1 < argc) options.dialog_script = argv[++i];
    else if (arg == "--plugin-log" && i + 1 < argc) options.plugin_log = argv[++i];
    else if (arg == "--startup-probe") options.startup_probe = true;
#ifndef NDEBUG
    else if (arg == "--dev-server") options.dev_server = true;
#endif
    else return usage(argv[i]);
  }
  if (!options.automation) {
    // The scripted stand-ins exist for tests driving the window only.
    options.dialog_script.clear();
    options.plugin_log.clear();
  }

  if (!init_logger_from_env()) fatal_exit("the logger was already initialised");
  log_info(kTargetLib, "Brindlemar starting...");
  if (!heap_kept) log_warn(kTargetLib, "The heap does not keep freed memory; large replies will be slower");

  auto context = build_app_context_on_thread(embedded_assets());
  if (!context) {
    if (context.error() == kThreadStartFailure) fatal_exit(context.error());
    std::fprintf(stderr, "%s\n", context.error().c_str());
    std::fflush(stderr);
    std::_Exit(kFatalExitStatus);
  }

  const auto data_dir = app_data_dir(context->identity.identifier);
  // One process per data folder: a second start says so and ends before it opens anything. A
  // folder that does not exist yet is nobody's; it is made (and claimed) by the setup hook, after
  // the window, which also reports every other failure of the folder.
  std::error_code exists_error;
  if (data_dir && std::filesystem::is_directory(*data_dir, exists_error)) {
    if (auto claimed = claim_data_dir(*data_dir); !claimed && claimed.error().held_elsewhere) {
      std::fprintf(stderr, "%s\n", claimed.error().text.c_str());
      std::fflush(stderr);
      show_startup_error(context->identity, claimed.error().text);
      return 1;
    }
  }
  // The one application state: the database holder, registered by the setup hook and kept until
  // the process ends.
  static std::unique_ptr<Database> database;
  static AppState state;
  const SetupHook setup = [&]() -> std::expected<void, std::string> {
    auto db = setup_app(data_dir);
    if (!db) return std::unexpected(db.error());
    if (!database) {
      database = std::move(*db);
      state.db = database.get();
    }
    return {};
  };
  static BridgePageRequests requests(state);
  return run_window_shell(*context, options, data_dir, setup, requests);
}
