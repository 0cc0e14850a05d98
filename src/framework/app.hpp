// The application: builder, plugins, managed state, hooks, resource table, run, exit, restart.
//
// Typical use (main thread):
//
//   fw::Builder builder;
//   builder.plugin(fw::process::init())
//          .plugin(fw::notification::init())
//          .plugin(fw::opener::init());
//   builder.manage(MyState{});
//   builder.setup([](fw::App& app) -> fw::Status { ...create windows...; return {}; });
//   builder.on_window_event([](const fw::Window& w, const fw::WindowEvent& e) { ... });
//   fw::Result<int> code = builder.run(std::move(context));
//
// Order inside run(): GTK is initialised; the context's extension installers run, then each
// plugin's setup() in the order the plugins were added; windows of configuration entries with
// create = true are built; the setup hook runs once; the event loop runs. The loop ends when the
// last window has been destroyed (after at least one existed) or when exit() is requested. Then
// the clean-up runs: the resource table is cleared, each plugin's on_exit() runs (in reverse
// order), remaining windows are destroyed. run() returns the exit code.
//
// Hooks, handlers and listeners run on the main thread. An exception that escapes one of them
// while it is called from the event loop is a fatal error (see fatal() in result.hpp).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/context.hpp"
#include "framework/paths.hpp"
#include "framework/resources.hpp"
#include "framework/result.hpp"
#include "framework/state.hpp"
#include "framework/window.hpp"

namespace ostravine::fw {

class App;
class Extensions;
struct AppInner;

// A plugin: named, set up in registration order before the setup hook.
class Plugin {
 public:
  virtual ~Plugin() = default;
  virtual std::string name() const = 0;
  // Main thread, before the setup hook and before any window. An error ends run() with
  // "plugin <name> failed to initialize: <error>".
  virtual Status setup(App& app, Extensions& extensions) {
    (void)app;
    (void)extensions;
    return {};
  }
  // Main thread, during the clean-up before exit or restart, after the resource table is cleared.
  virtual void on_exit(App& app) { (void)app; }
};

// The setup hook. An error ends the application: run() returns "Failed to setup app: <error>".
using SetupHook = std::function<Status(App& app)>;
// The window-event hook: every event of every window, on the main thread.
using WindowEventHook = std::function<void(const Window& window, const WindowEvent& event)>;

// A handle to the running application. Cheap to copy; every method may be called from any thread
// unless noted.
class App {
 public:
  // Managed state: null when no value of T was registered.
  template <class T>
  std::shared_ptr<T> state() const {
    return states().get<T>();
  }
  // Registers a value of T (fatal when T already has one).
  template <class T>
  void manage(T value) const {
    states().manage<T>(std::move(value));
  }

  ResourceTable& resources() const;
  PathResolver path() const;
  const Context& context() const;

  // Main thread: the window with this label, if it exists.
  std::optional<Window> get_window(std::string_view label) const;
  // Main thread: every live window, in creation order.
  std::vector<Window> windows() const;

  // Ends the event loop with this exit code; the clean-up runs and run() returns it.
  void exit(int code) const;
  // Runs the clean-up, then executes the program again (the same executable, the same arguments)
  // in place of this process. On the main thread it does not return; from another thread it
  // queues the restart and returns.
  void restart() const;

  // True on the thread that runs the event loop.
  static bool on_main_thread();

  StateRegistry& states() const;
  explicit App(std::shared_ptr<AppInner> inner);
  const std::shared_ptr<AppInner>& inner() const { return inner_; }

 private:
  std::shared_ptr<AppInner> inner_;
};

class Builder {
 public:
  Builder();
  ~Builder();
  Builder(const Builder&) = delete;
  Builder& operator=(const Builder&) = delete;

  Builder& plugin(std::unique_ptr<Plugin> plugin);
  // One value per type; a second registration of the same type is fatal.
  template <class T>
  Builder& manage(T value) {
    states().manage<T>(std::move(value));
    return *this;
  }
  Builder& setup(SetupHook hook);
  Builder& on_window_event(WindowEventHook hook);

  // Runs the application (main thread; once per Builder). Returns the exit code, or an error when
  // GTK cannot start (no display), an extension or plugin fails, or the setup hook fails.
  Result<int> run(Context context);

  StateRegistry& states();

 private:
  std::shared_ptr<AppInner> inner_;
};

}  // namespace ostravine::fw
