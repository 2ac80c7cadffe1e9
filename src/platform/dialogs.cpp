/*
 * Splits the proposed path into a name and a folder, and keeps the folder only when the path is
 * absolute and the folder exists.
 */
#include "platform/dialogs.h"

#include <system_error>

#include "platform/paths.h"

namespace brindlemar {

SaveDialogStart save_dialog_start(const FileDialogOptions& options) {
  SaveDialogStart start;
  if (options.default_path && !options.default_path->empty()) {
    const std::filesystem::path proposed(*options.default_path);
    start.name = proposed.filename().string();
    std::error_code ec;
    // With `ec`, a failed lookup counts as no folder instead of throwing.
    if (proposed.is_absolute() && std::filesystem::is_directory(proposed.parent_path(), ec))
      start.folder = proposed.parent_path();
  }
  if (start.folder.empty()) start.folder = documents_dir();
  return start;
}

}  // namespace brindlemar
