// Webview windows: one native window holding one webview, identified by its label.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/result.hpp"

namespace ostravine::fw {

class App;
class WindowImpl;

// Called on the main thread for every navigation of the window's main frame: those the page
// starts (links, form posts, script, redirects) and those requested through Window::navigate or
// the window's first load. Returns true to let it go on, false to cancel it (the current document
// stays). WebKitGTK's policy API does not say which frame a navigation is for, so navigations of
// sub-frames (iframes) reach the handler as well: the handler governs them by the same rule.
using NavigationHandler = std::function<bool(const std::string& url)>;

// What the page asked for when requesting a new window (absent values were not given).
struct WindowFeatures {
  std::optional<int> x, y, width, height;
};

enum class NewWindowResponse {
  Deny,  // no window is created; the only answer this framework carries out
};

// Called on the main thread when the page asks for a new window (a script's window.open, a link
// with a new-window target). No window is ever created.
using NewWindowHandler =
    std::function<NewWindowResponse(const std::string& url, const WindowFeatures& features)>;

enum class WindowEventKind {
  CloseRequested,      // the user or Window::close asked to close; the window will be destroyed
  Destroyed,           // the window is gone; the last event of a window
  Resized,             // width/height hold the new inner size in logical pixels
  Focused,             // focused holds the new state
  ScaleFactorChanged,  // scale_factor holds the new factor
  ThemeChanged,        // dark holds whether the dark variant is preferred now
};

struct WindowEvent {
  WindowEventKind kind;
  int width = 0;
  int height = 0;
  bool focused = false;
  double scale_factor = 1.0;
  bool dark = false;
};

// A handle to a window. Cheap to copy. The requests marked "any thread" are queued to the main
// thread and carried out there in the order they were made; they are queued also when made on the
// main thread, so a handler may close or navigate its own window. They fail only when the window
// has already been destroyed or the URL is not an absolute URL. Methods marked "main thread" fail
// or return defaults elsewhere.
class Window {
 public:
  const std::string& label() const;
  // False once the window has been destroyed.
  bool alive() const;

  // Any thread.
  Status set_decorations(bool on) const;
  Status navigate(const std::string& url) const;
  // Runs the script in the page's main frame (result ignored); how events reach a page.
  Status eval(const std::string& script) const;
  // Asks the window to close (as the user's close button does): CloseRequested, then Destroyed.
  Status close() const;
  // Destroys the window without a close request.
  Status destroy() const;
  Status minimize() const;
  Status toggle_maximize() const;
  Status set_zoom(double factor) const;

  // Main thread: the current state.
  std::string url() const;  // the main frame's current URI, empty before the first load
  std::string title() const;
  bool is_maximized() const;
  bool is_minimized() const;
  bool is_focused() const;
  bool is_decorated() const;
  bool is_visible() const;
  bool is_resizable() const;
  std::optional<std::pair<int, int>> inner_size() const;  // logical pixels
  double scale_factor() const;
  // Starts a move of the window by the pointer (main thread, during a button press).
  Status start_dragging() const;

  bool operator==(const Window& other) const { return impl_ == other.impl_; }

  explicit Window(std::shared_ptr<WindowImpl> impl);
  const std::shared_ptr<WindowImpl>& impl() const { return impl_; }

 private:
  std::shared_ptr<WindowImpl> impl_;
};

// Describes a window; build() creates it on the main thread. Defaults: title = label, 800 x 600,
// no minimum, decorations on, resizable, visible, the context's default icon.
class WindowBuilder {
 public:
  WindowBuilder(std::string label, std::string url);

  WindowBuilder& title(std::string title);
  WindowBuilder& inner_size(double width, double height);
  WindowBuilder& min_inner_size(double width, double height);
  WindowBuilder& decorations(bool on);
  WindowBuilder& resizable(bool on);
  WindowBuilder& visible(bool on);
  // Adds a script run at the start of every document of the main frame (never in sub-frames),
  // before the document's own scripts. Scripts run in the order they were added, after the
  // framework's own scripts (Extensions::init_script).
  WindowBuilder& initialization_script(std::string script);
  WindowBuilder& on_navigation(NavigationHandler handler);
  WindowBuilder& on_new_window(NewWindowHandler handler);

  // Creates the window and starts loading the first URL: when the context has a CSP and the URL is
  // a data: HTML page, the URL loaded is with_csp_meta(url, csp) (csp.hpp). Main thread only,
  // while the application runs. Errors: wrong thread, application not running, label already in
  // use, URL not absolute.
  Result<Window> build(const App& app);

  struct Options;

 private:
  std::shared_ptr<Options> options_;
};

}  // namespace ostravine::fw
