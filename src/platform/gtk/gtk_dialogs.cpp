/*
 * Shows the native GTK file choosers and message boxes and passes links to the desktop's default
 * handler. Both choosers are built by the same helper, which sets the title, modality and filters;
 * the caller then adds its starting place, runs the dialog and drops its reference. Each dialog
 * call blocks in a nested main loop until the user answers. A cancelled chooser is an empty
 * result, not an error; only opening a link can answer with an error text.
 */
#include "platform/gtk/gtk_dialogs.h"

#include <cctype>
#include <filesystem>

namespace brindlemar {

namespace {

void add_filters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters) {
  for (const auto& f : filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.name.c_str());
    for (const auto& extension : f.extensions) {
      // Added as it stands, so names without a dot match too; the path below would turn it into
      // "*.*", which needs one.
      if (extension == "*") {
        gtk_file_filter_add_pattern(filter, "*");
        continue;
      }
      // GTK 3 patterns are case-sensitive: accept either case of the extension.
      std::string pattern = "*.";
      // Each letter becomes a two-way bracket and other characters stay as they are: "mp3" gives
      // "*.[mM][pP]3". The unsigned type matters, since std::isalpha is undefined for a negative
      // char.
      for (unsigned char c : extension) {
        if (std::isalpha(c)) {
          pattern += '[';
          pattern += static_cast<char>(std::tolower(c));
          pattern += static_cast<char>(std::toupper(c));
          pattern += ']';
        } else {
          pattern += static_cast<char>(c);
        }
      }
      gtk_file_filter_add_pattern(filter, pattern.c_str());
    }
    gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
  }
}

// The caller owns the returned reference and must unref it once the dialog has run.
GtkFileChooserNative* new_chooser(GtkWindow* parent, GtkFileChooserAction action, const FileDialogOptions& options,
                                  const char* default_title, const char* accept) {
  const std::string title = options.title.value_or(default_title);
  GtkFileChooserNative* native = gtk_file_chooser_native_new(title.c_str(), parent, action, accept, "_Cancel");
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), TRUE);
  add_filters(GTK_FILE_CHOOSER(native), options.filters);
  return native;
}

}  // namespace

std::expected<std::vector<std::string>, std::string> GtkDialogs::open_file(const FileDialogOptions& options) {
  GtkFileChooserNative* native = new_chooser(parent_, GTK_FILE_CHOOSER_ACTION_OPEN, options, "Open File", "_Open");
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(native);
  gtk_file_chooser_set_select_multiple(chooser, options.multiple);
  if (options.default_path && !options.default_path->empty()) {
    std::error_code ec;
    const std::filesystem::path path(*options.default_path);
    // A folder is opened as such, and any other absolute path is preselected as a file. A relative
    // path that is not a folder is ignored. With the error code a failed lookup counts as "not a
    // folder" and does not throw.
    if (std::filesystem::is_directory(path, ec)) gtk_file_chooser_set_current_folder(chooser, path.c_str());
    else if (path.is_absolute()) gtk_file_chooser_set_filename(chooser, path.c_str());
  }
  std::vector<std::string> chosen;
  if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(native)) == GTK_RESPONSE_ACCEPT) {
    // The list and each name in it belong to the caller, so both are freed once the names are
    // copied.
    GSList* names = gtk_file_chooser_get_filenames(chooser);
    for (GSList* it = names; it != nullptr; it = it->next) {
      chosen.emplace_back(static_cast<char*>(it->data));
      g_free(it->data);
    }
    g_slist_free(names);
  }
  g_object_unref(native);
  return chosen;
}

std::expected<std::optional<std::string>, std::string> GtkDialogs::save_file(const FileDialogOptions& options) {
  GtkFileChooserNative* native = new_chooser(parent_, GTK_FILE_CHOOSER_ACTION_SAVE, options, "Save File", "_Save");
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(native);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  // Without a folder of its own the chooser would open in the program's working folder.
  const SaveDialogStart start = save_dialog_start(options);
  if (!start.folder.empty()) gtk_file_chooser_set_current_folder(chooser, start.folder.c_str());
  // A suggested name need not exist yet, so it is set as text and not as a file to select.
  if (!start.name.empty()) gtk_file_chooser_set_current_name(chooser, start.name.c_str());
  std::optional<std::string> chosen;
  if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(native)) == GTK_RESPONSE_ACCEPT) {
    // Null when the choice has no local path; the result then stays empty, just as after a cancel.
    if (char* name = gtk_file_chooser_get_filename(chooser)) {
      chosen = name;
      g_free(name);
    }
  }
  g_object_unref(native);
  return chosen;
}

std::expected<void, std::string> GtkDialogs::message(const MessageDialogOptions& options) {
  // Any kind other than "error" or "warning" is shown as information.
  const GtkMessageType type = options.kind == "error"     ? GTK_MESSAGE_ERROR
                              : options.kind == "warning" ? GTK_MESSAGE_WARNING
                                                          : GTK_MESSAGE_INFO;
  // Passed through "%s" so that a percent sign in the message is shown literally.
  GtkWidget* dialog =
      gtk_message_dialog_new(parent_, GTK_DIALOG_MODAL, type, GTK_BUTTONS_OK, "%s", options.message.c_str());
  if (options.title) gtk_window_set_title(GTK_WINDOW(dialog), options.title->c_str());
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  return {};
}

std::expected<void, std::string> GtkUrlOpener::open_url(const std::string& url) {
  GError* error = nullptr;
  if (!gtk_show_uri_on_window(parent_, url.c_str(), GDK_CURRENT_TIME, &error)) {
    // Copied before the error that owns the message is freed.
    std::string text = error ? error->message : "the address could not be opened";
    g_clear_error(&error);
    return std::unexpected(text);
  }
  return {};
}

}  // namespace brindlemar
