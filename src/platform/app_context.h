// The fixed description of the application that the window is built from: identity, the one
// window `main`, the page's origin and the embedded assets. Built once at start-up on the
// context-creation thread; read-only afterwards.
#pragma once

#include <string_view>

#include "platform/assets.h"

namespace brindlemar {

struct AppIdentity {
  std::string_view product_name = "Brindlemar";
  std::string_view version = "1.0.0";
  int version_major = 1, version_minor = 0, version_patch = 0;
  std::string_view identifier = "org.brindlemar.Brindlemar";
  std::string_view authors = "Brindlemar";
  std::string_view description = "Legal Trust Management Application";
  std::string_view package_name = "brindlemar";
};

struct WindowConfig {
  std::string_view label = "main";
  std::string_view url = "index.html";
  std::string_view title = "Brindlemar";
  int width = 1200, height = 800;         // initial inner size, logical pixels
  int min_width = 800, min_height = 600;  // no maximum
  bool resizable = true, decorations = true, visible = true, focus = true;
  bool maximized = false, fullscreen = false, center = false;
  bool incognito = false;  // the page's local storage persists between runs
  bool zoom_hotkeys = false;
};

struct AppContext {
  AppIdentity identity;
  WindowConfig window;
  // The one origin the page is served from and the only one the bridge answers.
  std::string_view app_scheme = "app";
  std::string_view app_origin = "app://localhost";
  // A debug build may load the page from the development server instead.
  std::string_view dev_server_origin = "http://localhost:1420";
  AssetSet assets;
};

AppContext build_app_context(AssetSet assets);

}  // namespace brindlemar
