// The application context: everything fixed at build time that the application runs from.
//
// All members are plain values with defaults, so a hand-written context is an aggregate:
//
//   ostravine::fw::Context ctx;
//   ctx.config.product_name = "...";
//   ctx.config.identifier = "...";
//   ctx.config.csp = "default-src 'self'";
//
// The generated context additionally fills `capabilities` and `assets`.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ostravine::fw {

// Defined by the capability layer (capability.hpp): the resolved table of page commands that
// windows and origins are granted. A context without one grants the page nothing.
class CapabilityTable;
// Defined by the asset layer (assets.hpp): the embedded files the asset protocol serves.
class AssetSource;
class Extensions;

// One window entry of the configuration. The framework builds a window from it at start-up, before
// the setup hook, only when `create` is true.
struct WindowConfig {
  std::string label = "main";
  std::string url = "index.html";  // absolute URL, or a page under Extensions::app_url_base
  std::string title;
  double width = 800;
  double height = 600;
  std::optional<double> min_width;
  std::optional<double> min_height;
  bool create = true;
  bool drag_drop_enabled = true;
  bool resizable = true;
  bool decorations = true;
  bool visible = true;
};

struct Config {
  std::string product_name;
  std::string version;
  std::string identifier;  // reverse-DNS; names the log directory
  std::vector<WindowConfig> windows;
  // The content-security policy: inserted as a meta element into a `data:` first page of every
  // window (see csp.hpp), and applied by the asset protocol to the pages it serves.
  std::optional<std::string> csp;
  std::string frontend_dist;
  std::string dev_url;
  std::vector<std::string> bundle_icons;
  std::vector<std::string> external_bin;
};

struct PackageInfo {
  std::string name;
  std::string version;
  std::string authors;
  std::string description;
  std::string package_name;
};

// 8-bit RGBA pixels, row-major, width * height * 4 bytes.
struct Icon {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
};

// Installs framework-level extensions (page-to-shell IPC, the asset protocol) when the application
// runs; called on the main thread before the plugins are set up and before any window exists.
using ExtensionInstaller = std::function<void(Extensions&)>;

struct Context {
  Config config;
  PackageInfo package;
  std::optional<Icon> default_window_icon;  // used by windows that set no icon of their own
  std::shared_ptr<const CapabilityTable> capabilities;
  std::shared_ptr<const AssetSource> assets;
  std::vector<ExtensionInstaller> extensions;
};

}  // namespace ostravine::fw
