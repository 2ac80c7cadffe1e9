// The baseline of the start-up benchmark: the least a WebKitGTK window needs to show a page from
// a custom scheme and hear from it. Prints "first-command" when the page's first message arrives.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>

namespace {

// The script posts to the handler named host as it is parsed, so the message shows that the page
// arrived and its script ran.
constexpr char kPage[] =
    "<!doctype html><html><head><meta charset=\"UTF-8\"><title>bare</title></head><body><div id=\"root\"></div>"
    "<script>window.webkit.messageHandlers.host.postMessage('ping');</script></body></html>";

void serve(WebKitURISchemeRequest* request, gpointer) {
  // The stream reads kPage in place and must not free it, hence the null destroy function; the
  // array outlives each request.
  GInputStream* stream = g_memory_input_stream_new_from_data(kPage, std::strlen(kPage), nullptr);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(std::strlen(kPage)), "text/html");
  g_object_unref(stream);
}

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer) {
  static bool reported = false;
  if (!reported) {
    reported = true;
    std::fputs("first-command\n", stdout);
    // Standard output is fully buffered on a pipe, so without this flush the line would sit there
    // while gtk_main keeps running.
    std::fflush(stdout);
  }
  JSCValue* answer = jsc_value_new_string(jsc_value_get_context(value), "pong");
  webkit_script_message_reply_return_value(reply, answer);
  g_object_unref(answer);
  // TRUE tells WebKit that the message was handled here.
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  WebKitWebContext* context = webkit_web_context_new();
  webkit_web_context_register_uri_scheme(context, "bare", serve, nullptr, nullptr);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "host", nullptr);
  // The detail after the double colon must equal the registered handler name, or on_message is not
  // called.
  g_signal_connect(content, "script-message-with-reply-received::host", G_CALLBACK(on_message), nullptr);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1200, 800);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  // Context and content manager are construct-only properties, so they are passed to g_object_new.
  auto* view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr));
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_show_all(window);
  webkit_web_view_load_uri(view, "bare://localhost/index.html");
  gtk_main();
  return 0;
}
