// Internals of the GTK/WebKitGTK backend, shared by the framework's own source files only.
#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "framework/app.hpp"
#include "framework/extensions.hpp"
#include "framework/window.hpp"

namespace ostravine::fw {

struct SchemeRegistration {
  std::string scheme;
  SchemeHandler handler;
  SchemeOptions options;
};

struct MessageHandlerRegistration {
  std::string name;
  ScriptMessageHandler handler;
};

struct AppInner : std::enable_shared_from_this<AppInner> {
  StateRegistry states;
  ResourceTable resources;
  Context context;
  std::vector<std::unique_ptr<Plugin>> plugins;
  SetupHook setup_hook;
  WindowEventHook window_event_hook;

  // Extension points (main thread; fixed once the first window exists).
  std::vector<SchemeRegistration> schemes;
  std::vector<MessageHandlerRegistration> message_handlers;
  std::vector<InitScriptSource> init_scripts;
  std::vector<WindowEventListener> window_event_listeners;
  bool extensions_closed = false;
  // Per-process secret that marks messages posted through the main frame's window.__ostravine_post.
  std::string post_nonce;
  std::string app_url_base;  // see Extensions::app_url_base

  // Run state (main thread).
  std::atomic<bool> running{false};
  bool started = false;
  bool ever_had_window = false;
  bool cleaned_up = false;
  int exit_code = 0;
  GMainLoop* loop = nullptr;
  std::vector<std::shared_ptr<WindowImpl>> windows;

  // Runs fn on the main thread: at once when called there, else queued (in order).
  void post(std::function<void()> fn);
  void dispatch_window_event(const Window& window, const WindowEvent& event);
  void window_destroyed(const std::shared_ptr<WindowImpl>& window);
  void cleanup();
};

class WindowImpl : public std::enable_shared_from_this<WindowImpl> {
 public:
  std::string label;
  std::weak_ptr<AppInner> app;
  std::atomic<bool> alive{true};

  // Main thread only.
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  NavigationHandler on_navigation;
  NewWindowHandler on_new_window;
  std::string first_url;

  // Queues fn for the main thread with this window alive; error when it is gone.
  Status request(std::function<void(WindowImpl&)> fn);
};

// The thread that runs the event loop (set by Builder::run).
void set_main_thread();
bool is_main_thread();

// Posts fn to the default main context (the GTK loop).
void invoke_on_main(std::function<void()> fn);

// True for text that starts with a URL scheme followed by ':'.
bool has_url_scheme(const std::string& url);

// The script that defines window.__ostravine_post for the handlers with these names.
std::string post_bridge_script(const std::string& nonce, const std::vector<std::string>& names);

// The part of a URL that identifies its origin for comparing a message's sender with the main
// frame: "scheme://authority" in lower case for hierarchical URLs, else the URL without fragment.
std::string origin_key(const std::string& url);

// Builds the GTK window and its webview; registers it with the application.
Result<Window> create_window(const std::shared_ptr<AppInner>& app, WindowBuilder::Options options);

// Registers the URI schemes of the application on the default web context (once per process per
// scheme).
void register_schemes(const std::shared_ptr<AppInner>& app);

// Connects the script message handlers to a webview's content manager.
void attach_message_handlers(const std::shared_ptr<AppInner>& app, WindowImpl& window,
                             WebKitUserContentManager* manager);

}  // namespace ostravine::fw

namespace ostravine::fw {
struct Extensions::Impl {
  AppInner* inner;
  App app;
};
}  // namespace ostravine::fw
