#include "framework/window.hpp"

#include <cctype>

#include "framework/csp.hpp"
#include "framework/internal.hpp"
#include "framework/window_options.hpp"

namespace ostravine::fw {

namespace {

const char* kWindowKey = "ostravine-window";

// The last button press on a webview, for start_dragging.
struct LastPress {
  GdkDevice* device = nullptr;
  int button = 0;
  double x = 0, y = 0;
  guint32 time = 0;
};

// The data of every signal handler of one window; freed when the window is destroyed, after all
// its handlers have been disconnected.
struct Signals {
  std::weak_ptr<WindowImpl> window;
  gulong theme_handler = 0;
  // Weak pointers (set to null when the object is finalised): the window disposes of its webview,
  // and the webview of its controllers, before the window's "destroy" is emitted.
  gpointer view = nullptr;
  gpointer legacy = nullptr;
  LastPress press;
};

std::shared_ptr<WindowImpl> lock(gpointer data) {
  return static_cast<Signals*>(data)->window.lock();
}

void emit(const std::shared_ptr<WindowImpl>& w, const WindowEvent& event) {
  if (auto app = w->app.lock()) {
    guarded("the window-event hook", [&] { app->dispatch_window_event(Window(w), event); });
  }
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  auto w = lock(data);
  if (!w || !w->on_navigation) return FALSE;
  auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = webkit_uri_request_get_uri(request);
  bool allowed =
      guarded("the navigation handler", [&] { return w->on_navigation(uri ? uri : ""); });
  if (!allowed) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  return FALSE;
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
  auto w = lock(data);
  if (w && w->on_new_window) {
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    guarded("the new-window handler",
            [&] { (void)w->on_new_window(uri ? uri : "", WindowFeatures{}); });
  }
  return nullptr;  // never a new window
}

gboolean on_close_request(GtkWindow*, gpointer data) {
  if (auto w = lock(data)) emit(w, WindowEvent{WindowEventKind::CloseRequested});
  return FALSE;
}

void on_destroy(GtkWidget* widget, gpointer data) {
  auto* signals = static_cast<Signals*>(data);
  auto w = signals->window.lock();
  if (w && w->alive) {
    w->alive = false;
    emit(w, WindowEvent{WindowEventKind::Destroyed});
    w->window = nullptr;
    w->view = nullptr;
    if (auto app = w->app.lock()) app->window_destroyed(w);
  }
  // Nothing may reach `signals` once it is freed: disconnect every handler that holds it from the
  // objects still alive. The window's close-request handler owns it and goes last.
  for (gpointer* object : {&signals->view, &signals->legacy}) {
    if (!*object) continue;
    g_signal_handlers_disconnect_by_data(*object, signals);
    g_object_remove_weak_pointer(G_OBJECT(*object), object);
    *object = nullptr;
  }
  if (signals->theme_handler) {
    g_signal_handler_disconnect(gtk_settings_get_default(), signals->theme_handler);
    signals->theme_handler = 0;
  }
  g_object_set_data(G_OBJECT(widget), kWindowKey, nullptr);
  g_signal_handlers_disconnect_by_data(widget, signals);  // frees `signals`
}

void on_size(GObject* object, GParamSpec*, gpointer data) {
  auto w = lock(data);
  if (!w) return;
  int width = 0, height = 0;
  gtk_window_get_default_size(GTK_WINDOW(object), &width, &height);
  WindowEvent e{WindowEventKind::Resized};
  e.width = width;
  e.height = height;
  emit(w, e);
}

void on_active(GObject* object, GParamSpec*, gpointer data) {
  auto w = lock(data);
  if (!w) return;
  WindowEvent e{WindowEventKind::Focused};
  e.focused = gtk_window_is_active(GTK_WINDOW(object));
  emit(w, e);
}

void on_scale(GObject* object, GParamSpec*, gpointer data) {
  auto w = lock(data);
  if (!w) return;
  WindowEvent e{WindowEventKind::ScaleFactorChanged};
  e.scale_factor = gtk_widget_get_scale_factor(GTK_WIDGET(object));
  emit(w, e);
}

void on_theme(GObject* settings, GParamSpec*, gpointer data) {
  auto w = lock(data);
  if (!w) return;
  gboolean dark = FALSE;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &dark, nullptr);
  WindowEvent e{WindowEventKind::ThemeChanged};
  e.dark = dark;
  emit(w, e);
}

gboolean on_legacy_event(GtkEventControllerLegacy*, GdkEvent* event, gpointer data) {
  if (gdk_event_get_event_type(event) == GDK_BUTTON_PRESS) {
    auto* signals = static_cast<Signals*>(data);
    signals->press.device = gdk_event_get_device(event);
    signals->press.button = static_cast<int>(gdk_button_event_get_button(event));
    gdk_event_get_position(event, &signals->press.x, &signals->press.y);
    signals->press.time = gdk_event_get_time(event);
  }
  return FALSE;
}

void free_signals(gpointer data, GClosure*) { delete static_cast<Signals*>(data); }

}  // namespace

bool has_url_scheme(const std::string& url) {
  if (url.empty() || !std::isalpha(static_cast<unsigned char>(url[0]))) return false;
  for (std::size_t i = 1; i < url.size(); ++i) {
    char c = url[i];
    if (c == ':') return true;
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') {
      return false;
    }
  }
  return false;
}

Status WindowImpl::request(std::function<void(WindowImpl&)> fn) {
  if (!alive) return Status::failure("the window '" + label + "' no longer exists");
  auto app_inner = app.lock();
  if (!app_inner || !app_inner->running) return Status::failure("the application is not running");
  auto self = shared_from_this();
  // Always queued, also on the main thread: a handler running inside a WebKit signal may then
  // close or navigate its own window without tearing the webview down under WebKit's feet.
  invoke_on_main([self, fn = std::move(fn)] {
    if (self->alive && self->window) fn(*self);
  });
  return {};
}

// ---- Window ----

Window::Window(std::shared_ptr<WindowImpl> impl) : impl_(std::move(impl)) {}

const std::string& Window::label() const { return impl_->label; }
bool Window::alive() const { return impl_->alive; }

Status Window::set_decorations(bool on) const {
  return impl_->request([on](WindowImpl& w) { gtk_window_set_decorated(w.window, on); });
}

Status Window::navigate(const std::string& url) const {
  if (!has_url_scheme(url)) return Status::failure("not an absolute URL: " + url);
  return impl_->request([url](WindowImpl& w) { webkit_web_view_load_uri(w.view, url.c_str()); });
}

Status Window::eval(const std::string& script) const {
  return impl_->request([script](WindowImpl& w) {
    webkit_web_view_evaluate_javascript(w.view, script.c_str(), static_cast<gssize>(script.size()),
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
  });
}

Status Window::close() const {
  return impl_->request([](WindowImpl& w) { gtk_window_close(w.window); });
}

Status Window::destroy() const {
  return impl_->request([](WindowImpl& w) { gtk_window_destroy(w.window); });
}

Status Window::minimize() const {
  return impl_->request([](WindowImpl& w) { gtk_window_minimize(w.window); });
}

Status Window::toggle_maximize() const {
  return impl_->request([](WindowImpl& w) {
    if (gtk_window_is_maximized(w.window)) {
      gtk_window_unmaximize(w.window);
    } else {
      gtk_window_maximize(w.window);
    }
  });
}

Status Window::set_zoom(double factor) const {
  if (!(factor > 0)) return Status::failure("invalid zoom factor");
  return impl_->request(
      [factor](WindowImpl& w) { webkit_web_view_set_zoom_level(w.view, factor); });
}

namespace {
bool usable(const std::shared_ptr<WindowImpl>& w) {
  return is_main_thread() && w->alive && w->window;
}
}  // namespace

std::string Window::url() const {
  if (!usable(impl_)) return {};
  const char* uri = webkit_web_view_get_uri(impl_->view);
  return uri ? uri : "";
}

std::string Window::title() const {
  if (!usable(impl_)) return {};
  const char* t = gtk_window_get_title(impl_->window);
  return t ? t : "";
}

bool Window::is_maximized() const {
  return usable(impl_) && gtk_window_is_maximized(impl_->window);
}

bool Window::is_minimized() const {
  if (!usable(impl_)) return false;
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(impl_->window));
  if (!surface || !GDK_IS_TOPLEVEL(surface)) return false;
  return (gdk_toplevel_get_state(GDK_TOPLEVEL(surface)) & GDK_TOPLEVEL_STATE_MINIMIZED) != 0;
}

bool Window::is_focused() const { return usable(impl_) && gtk_window_is_active(impl_->window); }
bool Window::is_decorated() const {
  return usable(impl_) && gtk_window_get_decorated(impl_->window);
}
bool Window::is_visible() const {
  return usable(impl_) && gtk_widget_get_visible(GTK_WIDGET(impl_->window));
}
bool Window::is_resizable() const {
  return usable(impl_) && gtk_window_get_resizable(impl_->window);
}

std::optional<std::pair<int, int>> Window::inner_size() const {
  if (!usable(impl_)) return std::nullopt;
  return std::make_pair(gtk_widget_get_width(GTK_WIDGET(impl_->view)),
                        gtk_widget_get_height(GTK_WIDGET(impl_->view)));
}

double Window::scale_factor() const {
  if (!usable(impl_)) return 1.0;
  return gtk_widget_get_scale_factor(GTK_WIDGET(impl_->window));
}

Status Window::start_dragging() const {
  if (!usable(impl_)) return Status::failure("not on the main thread, or the window is gone");
  auto* signals = static_cast<Signals*>(g_object_get_data(G_OBJECT(impl_->window), kWindowKey));
  if (!signals || !signals->press.device) return Status::failure("no pointer press to drag from");
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(impl_->window));
  if (!surface || !GDK_IS_TOPLEVEL(surface)) return Status::failure("the window has no surface");
  double x = signals->press.x, y = signals->press.y;
  // Press positions are relative to the webview; the move wants surface coordinates.
  graphene_point_t in{static_cast<float>(x), static_cast<float>(y)}, out;
  if (gtk_widget_compute_point(GTK_WIDGET(impl_->view), GTK_WIDGET(impl_->window), &in, &out)) {
    x = out.x;
    y = out.y;
  }
  gdk_toplevel_begin_move(GDK_TOPLEVEL(surface), signals->press.device, signals->press.button, x, y,
                          signals->press.time);
  return {};
}

// ---- WindowBuilder ----

WindowBuilder::WindowBuilder(std::string label, std::string url)
    : options_(std::make_shared<Options>()) {
  options_->label = std::move(label);
  options_->url = std::move(url);
}

WindowBuilder& WindowBuilder::title(std::string title) {
  options_->title = std::move(title);
  return *this;
}
WindowBuilder& WindowBuilder::inner_size(double width, double height) {
  options_->width = width;
  options_->height = height;
  return *this;
}
WindowBuilder& WindowBuilder::min_inner_size(double width, double height) {
  options_->min_width = width;
  options_->min_height = height;
  return *this;
}
WindowBuilder& WindowBuilder::decorations(bool on) {
  options_->decorations = on;
  return *this;
}
WindowBuilder& WindowBuilder::resizable(bool on) {
  options_->resizable = on;
  return *this;
}
WindowBuilder& WindowBuilder::visible(bool on) {
  options_->visible = on;
  return *this;
}
WindowBuilder& WindowBuilder::initialization_script(std::string script) {
  options_->init_scripts.push_back(std::move(script));
  return *this;
}
WindowBuilder& WindowBuilder::on_navigation(NavigationHandler handler) {
  options_->on_navigation = std::move(handler);
  return *this;
}
WindowBuilder& WindowBuilder::on_new_window(NewWindowHandler handler) {
  options_->on_new_window = std::move(handler);
  return *this;
}

Result<Window> WindowBuilder::build(const App& app) {
  return create_window(app.inner(), *options_);
}

namespace {
void add_script(WebKitUserContentManager* manager, const std::string& source) {
  if (source.empty()) return;
  WebKitUserScript* script =
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}
}  // namespace

Result<Window> create_window(const std::shared_ptr<AppInner>& app, WindowBuilder::Options o) {
  if (!is_main_thread()) return Error{"windows are created on the main thread"};
  if (!app->started || !app->running) return Error{"the application is not running"};
  for (auto& w : app->windows) {
    if (w->label == o.label) return Error{"a window labelled '" + o.label + "' already exists"};
  }
  if (!has_url_scheme(o.url)) return Error{"not an absolute URL: " + o.url};
  app->extensions_closed = true;

  auto impl = std::make_shared<WindowImpl>();
  impl->label = o.label;
  impl->app = app;
  impl->on_navigation = std::move(o.on_navigation);
  impl->on_new_window = std::move(o.on_new_window);
  impl->first_url = o.url;
  if (app->context.config.csp) {
    if (auto with = with_csp_meta(o.url, *app->context.config.csp)) impl->first_url = *with;
  }

  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  if (!app->message_handlers.empty()) {
    std::vector<std::string> names;
    for (auto& reg : app->message_handlers) names.push_back(reg.name);
    add_script(manager, post_bridge_script(app->post_nonce, names));
  }
  for (auto& source : app->init_scripts) add_script(manager, source(o.label));
  for (auto& source : o.init_scripts) add_script(manager, source);

  auto* view =
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", manager, nullptr));
  g_object_unref(manager);
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  // Script-opened windows must reach the new-window handler instead of being blocked silently.
  webkit_settings_set_javascript_can_open_windows_automatically(settings, TRUE);

  auto* window = GTK_WINDOW(gtk_window_new());
  gtk_window_set_title(window, o.title ? o.title->c_str() : o.label.c_str());
  gtk_window_set_default_size(window, static_cast<int>(o.width), static_cast<int>(o.height));
  if (o.min_width && o.min_height) {
    gtk_widget_set_size_request(GTK_WIDGET(view), static_cast<int>(*o.min_width),
                                static_cast<int>(*o.min_height));
  }
  gtk_window_set_decorated(window, o.decorations);
  gtk_window_set_resizable(window, o.resizable);
  gtk_window_set_child(window, GTK_WIDGET(view));
  impl->window = window;
  impl->view = view;

  attach_message_handlers(app, *impl, manager);

  // One Signals block per window, freed with the close-request handler's closure.
  auto* signals = new Signals{};
  signals->window = impl;
  g_object_set_data(G_OBJECT(window), kWindowKey, signals);
  // The label, for requests of custom URI schemes that name this webview.
  g_object_set_data_full(G_OBJECT(view), kWindowKey, g_strdup(o.label.c_str()), g_free);
  g_signal_connect_data(window, "close-request", G_CALLBACK(on_close_request), signals,
                        free_signals, GConnectFlags(0));
  g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), signals);
  g_signal_connect(window, "notify::default-width", G_CALLBACK(on_size), signals);
  g_signal_connect(window, "notify::default-height", G_CALLBACK(on_size), signals);
  g_signal_connect(window, "notify::is-active", G_CALLBACK(on_active), signals);
  g_signal_connect(window, "notify::scale-factor", G_CALLBACK(on_scale), signals);
  signals->theme_handler =
      g_signal_connect(gtk_settings_get_default(), "notify::gtk-application-prefer-dark-theme",
                       G_CALLBACK(on_theme), signals);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), signals);
  g_signal_connect(view, "create", G_CALLBACK(on_create), signals);
  GtkEventController* legacy = gtk_event_controller_legacy_new();
  gtk_event_controller_set_propagation_phase(legacy, GTK_PHASE_CAPTURE);
  g_signal_connect(legacy, "event", G_CALLBACK(on_legacy_event), signals);
  signals->view = view;
  g_object_add_weak_pointer(G_OBJECT(view), &signals->view);
  signals->legacy = legacy;
  g_object_add_weak_pointer(G_OBJECT(legacy), &signals->legacy);
  gtk_widget_add_controller(GTK_WIDGET(view), legacy);

  app->windows.push_back(impl);
  app->ever_had_window = true;
  if (o.visible) gtk_window_present(window);
  webkit_web_view_load_uri(view, impl->first_url.c_str());
  return Window(impl);
}

}  // namespace ostravine::fw
