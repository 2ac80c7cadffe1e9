// The native dialogs the page may open through the dialog plug-in, behind a small interface so
// the window (GTK) and the headless host (scripted answers) can each supply their own.
// Called on the thread that handles the page's requests; implementations need not be thread-safe.
#pragma once

#include <expected>
#include <filesystem>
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

// Where a save dialog opens: the folder it shows and the file name it proposes. A proposed path
// whose folder exists opens in that folder; a bare name (as the page proposes them), or a path in
// a folder that is gone, opens in the user's documents folder (documents_dir in paths.h). The
// folder is empty only when no home folder can be found either.
struct SaveDialogStart {
  std::filesystem::path folder;
  std::string name;
};
SaveDialogStart save_dialog_start(const FileDialogOptions& options);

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
