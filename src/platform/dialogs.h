// The native dialogs the page may open through the dialog plug-in, behind a small interface so
// the window (GTK) and the headless host (scripted answers) can each supply their own.
// Called on the thread that handles the page's requests; implementations need not be thread-safe.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace brindlemar {

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot
};

// The options object of the page's openFileDialog / saveFileDialog.
struct FileDialogOptions {
  std::optional<std::string> title;
  std::optional<std::string> default_path;  // a proposed file name, or a path
  std::vector<FileFilter> filters;
  bool multiple = false;  // open only
};

struct MessageDialogOptions {
  std::string message;
  std::optional<std::string> title;
  std::string kind = "info";  // "info", "warning" or "error"
};

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // The chosen paths; empty when the user cancelled.
  virtual std::expected<std::vector<std::string>, std::string> open_file(const FileDialogOptions& options) = 0;
  // The chosen path (the user has confirmed overwriting an existing file); nullopt on cancel.
  virtual std::expected<std::optional<std::string>, std::string> save_file(const FileDialogOptions& options) = 0;
  virtual std::expected<void, std::string> message(const MessageDialogOptions& options) = 0;
};

// Opens an address with the system's default handler for it, never through a command line.
class UrlOpener {
 public:
  virtual ~UrlOpener() = default;
  virtual std::expected<void, std::string> open_url(const std::string& url) = 0;
};

}  // namespace brindlemar
