#include "platform/window_shell.h"

#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

#include <fmt/format.h>

#include "base/fatal_exit.h"
#include "base/logger.h"
#include "crypto/crypto.h"
#include "platform/gtk/gtk_dialogs.h"
#include "platform/gtk/window_icon.h"
#include "platform/page_bridge.h"
#include "platform/scripted_plugins.h"

namespace brindlemar {

namespace {

// A request's text may carry a passphrase, a reply's recovery codes: both are wiped once handled.
void wipe_text_buffer(std::string& text) {
  wipe_bytes(text.data(), text.capacity());
  text.clear();
}

struct PendingRequest {
  std::string text;
  WebKitScriptMessageReply* reply;  // owned reference
  JSCContext* js;                   // owned reference
};

struct Shell {
  const AppContext& context;
  ShellOptions options;
  PageRequests& requests;
  std::vector<std::string_view> allowed_origins;
  std::string start_url;

  GtkWidget* window = nullptr;
  WebKitWebContext* web_context = nullptr;
  WebKitUserContentManager* content = nullptr;
  WebKitSettings* settings = nullptr;
  WebKitWebView* view = nullptr;

  std::unique_ptr<PluginRecord> record;
  std::unique_ptr<Dialogs> dialogs;
  std::unique_ptr<UrlOpener> opener;

  std::deque<PendingRequest> queue;
  bool busy = false;
  bool probe_reported = false;
  bool closing = false;
  // The message box that says the page was started again, while it is open.
  GtkWidget* restart_box = nullptr;
  // When the page's web process last ended (monotonic microseconds; 0: never).
  gint64 last_page_crash = 0;

  Shell(const AppContext& c, const ShellOptions& o, PageRequests& r) : context(c), options(o), requests(r) {}
};

// ---- serving the embedded page ----

void serve_app_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* shell = static_cast<Shell*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const EmbeddedAsset* asset = nullptr;
  if (origin_of(uri) == shell->context.app_origin)
    asset = find_asset(shell->context.assets, webkit_uri_scheme_request_get_path(request));
  auto body = asset ? decompress_asset(*asset) : std::expected<std::string, std::string>(std::unexpected("not found"));
  if (!body) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, body.error().c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  auto* text = new std::string(std::move(*body));
  GBytes* bytes = g_bytes_new_with_free_func(
      text->data(), text->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, text);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  const std::string mime_type(asset->mime_type);
  webkit_uri_scheme_response_set_content_type(response, mime_type.c_str());
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  // The header set replaces the response's headers: it carries the content type itself, which
  // `nosniff` makes binding for scripts and style sheets.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_set_content_type(headers, mime_type.c_str(), nullptr);
  soup_message_headers_append(headers, "Content-Security-Policy", std::string(kContentSecurityPolicy).c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// ---- the bridge ----

void answer(PendingRequest& pending, const std::string& reply_text) {
  // From bytes with their length: several times faster than from a C string for a reply of
  // megabytes, and the same string. The value holds its own copy once made, so the text can be
  // wiped as soon as this returns.
  GBytes* bytes = g_bytes_new_static(reply_text.data(), reply_text.size());
  JSCValue* value = jsc_value_new_string_from_bytes(pending.js, bytes);
  g_bytes_unref(bytes);
  webkit_script_message_reply_return_value(pending.reply, value);
  g_object_unref(value);
  webkit_script_message_reply_unref(pending.reply);
  g_object_unref(pending.js);
}

void drain_queue(Shell& shell) {
  // A modal dialog runs a nested main loop, during which more requests may arrive: they wait
  // here so that commands never overlap.
  if (shell.busy) return;
  shell.busy = true;
  while (!shell.queue.empty()) {
    PendingRequest pending = std::move(shell.queue.front());
    wipe_text_buffer(shell.queue.front().text);
    shell.queue.pop_front();
    std::string reply_text = shell.requests.answer(pending.text, *shell.dialogs, *shell.opener);
    wipe_text_buffer(pending.text);
    answer(pending, reply_text);
    wipe_text_buffer(reply_text);
  }
  shell.busy = false;
}

gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  auto* shell = static_cast<Shell*>(data);
  if (shell->options.startup_probe && !shell->probe_reported) {
    shell->probe_reported = true;
    std::fputs("first-command\n", stdout);
    std::fflush(stdout);
  }
  PendingRequest pending{
      {}, webkit_script_message_reply_ref(reply), JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)))};
  // The handler is reachable from any script in the view; answer only the application's page.
  const char* uri = shell->view ? webkit_web_view_get_uri(shell->view) : nullptr;
  if (uri == nullptr || !origin_allowed(uri, shell->allowed_origins)) {
    answer(pending, shell->requests.refusal("Requests are accepted only from the application's own page"));
    return TRUE;
  }
  if (!jsc_value_is_string(value)) {
    answer(pending, shell->requests.refusal("a request must be a JSON text"));
    return TRUE;
  }
  // Queued before its text is copied in, so no moved-from copy of the text is left to wipe.
  PendingRequest& queued = shell->queue.emplace_back(std::move(pending));
  gchar* text = jsc_value_to_string(value);
  const std::size_t length = std::strlen(text);
  queued.text.assign(text, length);
  wipe_bytes(text, length);
  g_free(text);
  drain_queue(*shell);
  return TRUE;
}

// ---- navigation ----

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  auto* shell = static_cast<Shell*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (uri == nullptr || !origin_allowed(uri, shell->allowed_origins)) {
      log_warn(kTargetLib, "Refused a navigation away from the application");
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
  }
  return FALSE;
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

// ---- a web process that ends ----

// The page's process can end under it (a crash, the system's memory limit), leaving the view
// blank. The window loads the page again, and the start-up gate puts the lock screen in front
// of it when the lock is on. A page that ends its process again within this time would only
// loop: the window then says so in a message box and loads nothing more.
constexpr gint64 kPageCrashRetryUs = gint64{60} * G_USEC_PER_SEC;

std::string_view termination_reason(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED: return "the web process crashed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT: return "the web process exceeded its memory limit";
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API: break;
  }
  return "the web process was ended";
}

// The title of the message box that says the page was started again.
constexpr const char* kPageRestartedTitle = "The page was started again";

void close_restart_box(Shell& shell) {
  if (shell.restart_box != nullptr) gtk_widget_destroy(shell.restart_box);
}

// The page that comes back starts on its first screen (the lock screen when the lock is on):
// what it held that was not stored is gone. The window says so beside it, without holding the
// page up; the box goes when the user closes it.
void show_page_restarted(Shell& shell, std::string_view reason) {
  close_restart_box(shell);
  std::string detail = fmt::format(
      "The page stopped ({}) and was started again. Anything that had not been stored when it stopped was lost.",
      reason);
  // "%s": the texts are never read as formats or as markup.
  GtkWidget* dialog =
      gtk_message_dialog_new(GTK_WINDOW(shell.window), GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_WARNING,
                             GTK_BUTTONS_CLOSE, "%s", "The page stopped and was started again.");
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", detail.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), kPageRestartedTitle);
  shell.restart_box = dialog;
  g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  g_signal_connect(dialog, "destroy",
                   G_CALLBACK(+[](GtkWidget*, gpointer data) { static_cast<Shell*>(data)->restart_box = nullptr; }),
                   &shell);
  gtk_widget_show_all(dialog);
}

void show_page_stopped(Shell& shell, std::string_view reason) {
  close_restart_box(shell);
  const std::string text =
      fmt::format("The page stopped twice within a minute: {}. Close this window and start Brindlemar again.", reason);
  // "%s": the text is never read as a format or as markup.
  GtkWidget* dialog = gtk_message_dialog_new(GTK_WINDOW(shell.window), GTK_DIALOG_DESTROY_WITH_PARENT,
                                             GTK_MESSAGE_ERROR, GTK_BUTTONS_CLOSE, "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), std::string(shell.context.window.title).c_str());
  g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  gtk_widget_show_all(dialog);
}

void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) {
  auto* shell = static_cast<Shell*>(data);
  const gint64 now = g_get_monotonic_time();
  const bool again = shell->last_page_crash != 0 && now - shell->last_page_crash < kPageCrashRetryUs;
  shell->last_page_crash = now;
  if (again) {
    log_error(kTargetLib, "The page stopped again ({}); not loading it again", termination_reason(reason));
    show_page_stopped(*shell, termination_reason(reason));
    return;
  }
  log_warn(kTargetLib, "The page stopped ({}); loading it again", termination_reason(reason));
  shell->probe_reported = false;  // the page that comes back reports its first request too
  show_page_restarted(*shell, termination_reason(reason));
  // The same address again, so the user comes back to the screen they were on.
  const char* uri = webkit_web_view_get_uri(view);
  if (uri != nullptr && origin_allowed(uri, shell->allowed_origins)) webkit_web_view_reload(view);
  else webkit_web_view_load_uri(view, shell->start_url.c_str());
}

void on_view_close(WebKitWebView*, gpointer data) {
  auto* shell = static_cast<Shell*>(data);
  if (shell->window) gtk_widget_destroy(shell->window);
}

// How long a close waits for the page to hand over what it has not stored yet before the window
// goes without it: a page that hangs never keeps the window open.
constexpr guint kPageCloseGraceMs = 3000;

// Told to the page before its window closes; its listeners send their last commands at once.
constexpr std::string_view kWindowClosingScript = "window.dispatchEvent(new Event('brindlemar-window-closing'));";

void close_window(Shell& shell) {
  if (shell.window) gtk_widget_destroy(shell.window);
}

// The close button tells the page first. The page's listeners run within the script, so the
// commands they post reach the bridge (and run) before the script's answer closes the window.
gboolean on_window_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* shell = static_cast<Shell*>(data);
  if (shell->view == nullptr) return FALSE;
  if (shell->closing) return TRUE;
  shell->closing = true;
  g_timeout_add(
      kPageCloseGraceMs,
      +[](gpointer data) -> gboolean {
        auto* shell = static_cast<Shell*>(data);
        if (shell->window) log_warn(kTargetLib, "The page did not answer the close; closing the window without it");
        close_window(*shell);
        return G_SOURCE_REMOVE;
      },
      shell);
  const std::string script(kWindowClosingScript);
  webkit_web_view_evaluate_javascript(
      shell->view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
      +[](GObject* view, GAsyncResult* result, gpointer data) {
        GError* error = nullptr;
        if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error))
          g_object_unref(value);
        if (error != nullptr) g_error_free(error);
        close_window(*static_cast<Shell*>(data));
      },
      shell);
  return TRUE;
}

WebKitWebView* make_view(Shell& shell, bool automation_controlled) {
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", shell.web_context,
                                            "user-content-manager", shell.content, "settings", shell.settings,
                                            "is-controlled-by-automation", automation_controlled, nullptr));
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), &shell);
  g_signal_connect(view, "create", G_CALLBACK(on_create), &shell);
  g_signal_connect(view, "close", G_CALLBACK(on_view_close), &shell);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), &shell);
  gtk_container_add(GTK_CONTAINER(shell.window), GTK_WIDGET(view));
  gtk_widget_show_all(shell.window);
  shell.view = view;
  return view;
}

// ---- automation (WebKitWebDriver) ----

WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer data) {
  auto* shell = static_cast<Shell*>(data);
  if (shell->view == nullptr) {
    make_view(*shell, true);
    webkit_web_view_load_uri(shell->view, shell->start_url.c_str());
  }
  return shell->view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto* shell = static_cast<Shell*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, std::string(shell->context.identity.product_name).c_str());
  webkit_application_info_set_version(info, shell->context.identity.version_major,
                                      shell->context.identity.version_minor, shell->context.identity.version_patch);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), shell);
}

void create_web_context(Shell& shell, const std::expected<std::filesystem::path, std::string>& data_dir) {
  WebKitWebsiteDataManager* manager = nullptr;
  if (data_dir) {
    const auto data = (*data_dir / "webview").string();
    const auto cache = (*data_dir / "webview-cache").string();
    manager = webkit_website_data_manager_new("base-data-directory", data.c_str(), "base-cache-directory",
                                              cache.c_str(), nullptr);
  } else {
    manager = webkit_website_data_manager_new_ephemeral();
  }
  shell.web_context = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);
  const std::string scheme(shell.context.app_scheme);
  webkit_web_context_register_uri_scheme(shell.web_context, scheme.c_str(), serve_app_request, &shell, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(shell.web_context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  if (shell.options.automation) {
    webkit_web_context_set_automation_allowed(shell.web_context, TRUE);
    g_signal_connect(shell.web_context, "automation-started", G_CALLBACK(on_automation_started), &shell);
  }

  shell.content = webkit_user_content_manager_new();
  WebKitUserScript* script =
      webkit_user_script_new(std::string(page_bridge_script()).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(shell.content, script);
  webkit_user_script_unref(script);
  const std::string handler_name(kBridgeHandlerName);
  webkit_user_content_manager_register_script_message_handler_with_reply(shell.content, handler_name.c_str(), nullptr);
  g_signal_connect(shell.content, ("script-message-with-reply-received::" + handler_name).c_str(),
                   G_CALLBACK(on_script_message), &shell);

  shell.settings = webkit_settings_new();
#ifdef NDEBUG
  const bool developer_tools = shell.options.automation;
#else
  const bool developer_tools = true;
#endif
  g_object_set(shell.settings, "enable-developer-extras", developer_tools, "javascript-can-open-windows-automatically",
               FALSE, "enable-back-forward-navigation-gestures", FALSE, "enable-javascript", TRUE, nullptr);
}

void create_window(Shell& shell) {
  const WindowConfig& config = shell.context.window;
  shell.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(shell.window);
  gtk_window_set_title(window, std::string(config.title).c_str());
  gtk_window_set_default_size(window, config.width, config.height);
  // Only the minimum size is passed; the gravity, which has no zero value, is GDK's default.
  GdkGeometry hints{
      .min_width = config.min_width, .min_height = config.min_height, .win_gravity = GDK_GRAVITY_NORTH_WEST};
  gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_window_set_resizable(window, config.resizable);
  gtk_window_set_decorated(window, config.decorations);
  g_signal_connect(shell.window, "delete-event", G_CALLBACK(on_window_delete), &shell);
  g_signal_connect(shell.window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     static_cast<Shell*>(data)->window = nullptr;
                     gtk_main_quit();
                   }),
                   &shell);
}

void create_plugins(Shell& shell) {
  if (shell.options.automation) {
    auto record = PluginRecord::open(shell.options.plugin_log);
    if (!record) fatal_exit(fmt::format("Failed to setup app: {}", record.error()));
    shell.record = std::move(*record);
    auto dialogs = ScriptedDialogs::load(shell.options.dialog_script, shell.record.get());
    if (!dialogs) fatal_exit(fmt::format("Failed to setup app: {}", dialogs.error()));
    shell.dialogs = std::move(*dialogs);
    shell.opener = std::make_unique<RecordingUrlOpener>(shell.record.get());
  } else {
    shell.dialogs = std::make_unique<GtkDialogs>(GTK_WINDOW(shell.window));
    shell.opener = std::make_unique<GtkUrlOpener>(GTK_WINDOW(shell.window));
  }
}

// The application id names the program to the desktop: GTK gives it as both parts of WM_CLASS
// and as the Wayland application id, and desktop shells match it with the desktop file of the
// same name, whose icon they show. The name is set before GTK starts, the class after: GTK's
// start derives a class of its own from the name (its first letter in upper case). The icon's
// theme name is the application id too; the window's icon itself is the embedded pixels, so a
// program that is not installed (run from the build tree) shows it as well. The order matters:
// GTK drops the default pixels when a default name is set after them, not the other way round.
bool start_toolkit(const AppIdentity& identity) {
  const std::string id(identity.identifier);
  g_set_prgname(id.c_str());
  if (!gtk_init_check(nullptr, nullptr)) return false;
  gdk_set_program_class(id.c_str());
  g_set_application_name(std::string(identity.product_name).c_str());
  gtk_window_set_default_icon_name(id.c_str());
  const auto pixels = window_icon_rgba();
  // The pixels are the program's own constants: the image borrows them and frees nothing.
  GdkPixbuf* icon = gdk_pixbuf_new_from_data(pixels.data(), GDK_COLORSPACE_RGB, TRUE, 8, kWindowIconSize,
                                             kWindowIconSize, kWindowIconSize * 4, nullptr, nullptr);
  gtk_window_set_default_icon(icon);
  g_object_unref(icon);
  return true;
}

}  // namespace

void show_startup_error(const AppIdentity& identity, std::string_view text) {
  if (!start_toolkit(identity)) return;
  const std::string message(text);
  // "%s": the text is never read as a format or as markup.
  GtkWidget* dialog =
      gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_CLOSE, "%s", message.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), std::string(identity.product_name).c_str());
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
}

int run_window_shell(const AppContext& context, const ShellOptions& options,
                     const std::expected<std::filesystem::path, std::string>& data_dir, const SetupHook& setup,
                     PageRequests& requests) {
  if (!start_toolkit(context.identity))
    fatal_exit("Failed to setup app: cannot open a display (set DISPLAY or WAYLAND_DISPLAY, or start under xvfb-run)");

  // Lives until the process ends: nothing runs at exit.
  auto* shell = new Shell(context, options, requests);
  shell->allowed_origins.push_back(context.app_origin);
  shell->start_url = fmt::format("{}/{}", context.app_origin, context.window.url);
#ifndef NDEBUG
  if (options.dev_server) {
    shell->allowed_origins.push_back(context.dev_server_origin);
    shell->start_url = fmt::format("{}/", context.dev_server_origin);
  }
#endif

  create_window(*shell);
  create_plugins(*shell);
  // Under automation the window waits for the driver's view, so it is shown now; otherwise it is
  // shown once, with its view, which spares the display a first frame of an empty window.
  if (options.automation) gtk_widget_show_all(shell->window);

  if (auto ready = setup(); !ready)
    fatal_exit(fmt::format("Failed to setup app: error encountered during setup hook: {}", ready.error()));

  // The web view's storage lives in the data directory, which the hook has just created with
  // its permissions; so the web context comes after it. Under automation the driver asks for
  // the view; otherwise the window gets it now.
  create_web_context(*shell, data_dir);
  if (!options.automation) {
    make_view(*shell, false);
    webkit_web_view_load_uri(shell->view, shell->start_url.c_str());
  }
  gtk_main();
  return 0;
}

}  // namespace brindlemar
