// The GTK dialogs and the system's default handler for links, for the window's plug-ins.
// Main thread only. The dialogs are modal to the window and run a nested main loop.
#pragma once

#include <gtk/gtk.h>

#include "platform/dialogs.h"

namespace brindlemar {

class GtkDialogs : public Dialogs {
 public:
  explicit GtkDialogs(GtkWindow* parent) : parent_(parent) {}
  std::expected<std::vector<std::string>, std::string> open_file(const FileDialogOptions& options) override;
  std::expected<std::optional<std::string>, std::string> save_file(const FileDialogOptions& options) override;
  std::expected<void, std::string> message(const MessageDialogOptions& options) override;

 private:
  GtkWindow* parent_;
};

class GtkUrlOpener : public UrlOpener {
 public:
  explicit GtkUrlOpener(GtkWindow* parent) : parent_(parent) {}
  std::expected<void, std::string> open_url(const std::string& url) override;

 private:
  GtkWindow* parent_;
};

}  // namespace brindlemar
