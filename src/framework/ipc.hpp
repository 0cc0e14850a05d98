// The page-to-shell IPC and the asset protocol, installed into the framework as extensions.
//
// Pages of a window get the page global window.__DESKTOP_HOST__ (page/host.js) in their main
// frame, before their own scripts: invoke(command, args) -> Promise, listen(event, handler) ->
// Promise<unlisten>, windowLabel, webviewLabel. Every call is checked against the capability
// table with the calling window's label, the main frame's URL when the call arrives and the
// command; a refused call rejects with an error. Messages from sub-frames are refused.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/assets.hpp"
#include "framework/capability.hpp"
#include "framework/context.hpp"
#include "framework/resources.hpp"

namespace ostravine::fw {

class App;

// The script-message handler name the page global posts to.
inline constexpr std::string_view kIpcHandlerName = "desktop-ipc";

// The event a page receives, for its own window, after every resize of that window; payload
// {"width", "height"} in logical pixels.
inline constexpr std::string_view kWindowResizedEvent = "window://resized";

// The answer of one command: a JSON value, or an error that rejects the page's promise.
struct IpcOutcome {
  bool ok = true;
  std::string json = "null";    // when ok
  std::string error;            // when not ok
  std::function<void()> after;  // run once the page has its answer (restart)

  static IpcOutcome value(std::string json) { return {true, std::move(json), {}, {}}; }
  static IpcOutcome failure(std::string message) { return {false, "null", std::move(message), {}}; }
};

// One call as the router sees it, after the transport.
struct IpcCall {
  std::string window_label;
  bool main_frame = false;
  std::string page_url;
  std::string body;  // JSON text: {"cmd": "...", "args": {...}, "page": "<document id>"}
};

// What the router needs from the running application; the real one wraps fw::App, tests give
// their own.
class IpcHost {
 public:
  virtual ~IpcHost() = default;
  // Runs a window command on the window with this label; "window not found" when there is none.
  virtual IpcOutcome window_command(std::string_view label, std::string_view command,
                                    double number_arg) = 0;
  virtual IpcOutcome open_url(std::string_view url) = 0;
  virtual IpcOutcome notification(std::string_view command, std::string_view title,
                                  std::optional<std::string> body) = 0;
  virtual void restart() = 0;
  virtual bool close_resource(ResourceId rid) = 0;
  // Runs a script in the main frame of the window with this label (event delivery).
  virtual void eval(std::string_view label, const std::string& script) = 0;
  virtual std::vector<std::string> window_labels() = 0;
};

// Routes page calls: checks them against the capability table, then runs them. Main thread.
class IpcRouter {
 public:
  IpcRouter(std::shared_ptr<const CapabilityTable> capabilities, Config config, PackageInfo package,
            IpcHost& host);
  ~IpcRouter();

  IpcOutcome handle(const IpcCall& call);

  // Resource ids handed to pages; only these can be closed by plugin:resources|close. Entries the
  // shell keeps for itself are never registered here.
  void expose_resource_to_page(ResourceId rid);

  // Delivers an event to the listeners that target `window_label` (or any window).
  void emit_to_window(std::string_view window_label, std::string_view event,
                      const std::string& payload_json);
  // Drops the listeners of a destroyed window.
  void forget_window(std::string_view window_label);

  struct State;

 private:
  std::unique_ptr<State> state_;
};

// The granted commands that no page of this system sends and that are not carried out here; they
// answer "<command> is not supported on this platform".
bool is_unsupported_command(std::string_view command);

// The page global's script for a window with this label.
std::string page_host_script(std::string_view window_label);

// The extension that installs the IPC (script-message handler, page global, window-resized
// events) into the running application.
ExtensionInstaller ipc_extension(std::shared_ptr<const CapabilityTable> capabilities, Config config,
                                 PackageInfo package);

// The extension that serves the asset table under kAssetScheme://kAssetHost/, HTML pages with the
// policy and the table's script hashes.
ExtensionInstaller asset_protocol_extension(std::shared_ptr<const AssetSource> assets,
                                            std::string csp);

}  // namespace ostravine::fw
