#include "framework/app.hpp"

#include <sys/random.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "framework/internal.hpp"
#include "framework/window_options.hpp"

namespace ostravine::fw {

namespace {

std::atomic<std::thread::id> g_main_thread{};

gboolean run_posted(gpointer data) {
  guarded("a request run on the main thread",
          [&] { (*static_cast<std::function<void()>*>(data))(); });
  return G_SOURCE_REMOVE;
}

void delete_posted(gpointer data) { delete static_cast<std::function<void()>*>(data); }

// Names the children of the instance being replaced to the instance that replaces it: they stay
// children of this process across the exec, and once they end (the webview's own processes end
// when their connections close with the exec) only the new instance can collect them.
constexpr const char* kInheritedChildren = "OSTRAVINE_FW_INHERITED_CHILDREN";

std::string child_pids_text() {
  std::string out;
  const std::string self = std::to_string(::getpid());
  GDir* proc = g_dir_open("/proc", 0, nullptr);
  if (!proc) return out;
  while (const char* name = g_dir_read_name(proc)) {
    if (!g_ascii_isdigit(name[0])) continue;
    std::ifstream in(std::string("/proc/") + name + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto paren = stat.rfind(')');
    if (paren == std::string::npos) continue;
    // ") <state> <ppid> ..."
    std::istringstream fields(stat.substr(paren + 1));
    std::string state, ppid;
    if (fields >> state >> ppid && ppid == self) out += (out.empty() ? "" : ",") + std::string(name);
  }
  g_dir_close(proc);
  return out;
}

// Collects, in the background, the children that the replaced instance left (see above).
void adopt_inherited_children() {
  const char* text = std::getenv(kInheritedChildren);
  if (!text) return;
  std::vector<pid_t> pids;
  std::istringstream in(text);
  for (std::string item; std::getline(in, item, ',');) {
    if (!item.empty() && item.find_first_not_of("0123456789") == std::string::npos) {
      pids.push_back(static_cast<pid_t>(std::stol(item)));
    }
  }
  ::unsetenv(kInheritedChildren);
  for (pid_t pid : pids) {
    std::thread([pid] {
      int status = 0;
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  }
}

// Executes this program again in place of the process: same executable, same arguments.
[[noreturn]] void exec_self() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string cmdline((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  std::string current;
  for (char c : cmdline) {
    if (c == '\0') {
      args.push_back(current);
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  if (!current.empty()) args.push_back(current);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::string children = child_pids_text();
  if (!children.empty()) ::setenv(kInheritedChildren, children.c_str(), 1);
  std::fflush(stdout);
  std::fflush(stderr);
  ::execv("/proc/self/exe", argv.data());
  fatal(std::string("failed to restart the application: ") + std::strerror(errno));
}

// GTK 4 windows take icons by name only: the context's default icon is written as a PNG into an
// icon theme directory of this application (under the user's runtime or cache directory), added
// to the theme's search path and made the default icon name. Best effort.
void install_default_icon(const Context& context) {
  const auto& icon = context.default_window_icon;
  const std::string& id = context.config.identifier;
  if (!icon || id.empty() || icon->width == 0 || icon->height == 0 ||
      icon->rgba.size() != static_cast<std::size_t>(icon->width) * icon->height * 4) {
    return;
  }
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return;
  gchar* base = g_build_filename(g_get_user_runtime_dir(), id.c_str(), "icons", nullptr);
  std::string size = std::to_string(icon->width) + "x" + std::to_string(icon->height);
  gchar* dir = g_build_filename(base, "hicolor", size.c_str(), "apps", nullptr);
  std::string file_name = id + ".png";
  gchar* file = g_build_filename(dir, file_name.c_str(), nullptr);
  if (g_mkdir_with_parents(dir, 0700) == 0) {
    GBytes* bytes = g_bytes_new(icon->rgba.data(), icon->rgba.size());
    GdkTexture* texture =
        gdk_memory_texture_new(static_cast<int>(icon->width), static_cast<int>(icon->height),
                               GDK_MEMORY_R8G8B8A8, bytes, icon->width * 4);
    if (gdk_texture_save_to_png(texture, file)) {
      gtk_icon_theme_add_search_path(gtk_icon_theme_get_for_display(display), base);
      gtk_window_set_default_icon_name(id.c_str());
    }
    g_object_unref(texture);
    g_bytes_unref(bytes);
  }
  g_free(file);
  g_free(dir);
  g_free(base);
}

}  // namespace

void set_main_thread() { g_main_thread.store(std::this_thread::get_id()); }
bool is_main_thread() { return g_main_thread.load() == std::this_thread::get_id(); }

void invoke_on_main(std::function<void()> fn) {
  // Always queued through an idle source on the default context, so the function runs on the
  // thread that iterates it even before the loop has started.
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, run_posted, new std::function<void()>(std::move(fn)),
                        delete_posted);
  g_source_attach(source, g_main_context_default());
  g_source_unref(source);
}

void AppInner::post(std::function<void()> fn) {
  if (is_main_thread()) {
    fn();
  } else {
    invoke_on_main(std::move(fn));
  }
}

void AppInner::dispatch_window_event(const Window& window, const WindowEvent& event) {
  for (auto& listener : window_event_listeners) listener(window, event);
  if (window_event_hook) window_event_hook(window, event);
}

void AppInner::window_destroyed(const std::shared_ptr<WindowImpl>& window) {
  std::erase(windows, window);
  if (windows.empty() && ever_had_window && loop && g_main_loop_is_running(loop)) {
    g_main_loop_quit(loop);
  }
}

void AppInner::cleanup() {
  resources.clear();
  if (cleaned_up) return;
  cleaned_up = true;
  App app(shared_from_this());
  for (auto it = plugins.rbegin(); it != plugins.rend(); ++it) (*it)->on_exit(app);
}

// ---- App ----

App::App(std::shared_ptr<AppInner> inner) : inner_(std::move(inner)) {}

StateRegistry& App::states() const { return inner_->states; }
ResourceTable& App::resources() const { return inner_->resources; }
PathResolver App::path() const { return PathResolver(inner_->context.config.identifier); }
const Context& App::context() const { return inner_->context; }

std::optional<Window> App::get_window(std::string_view label) const {
  if (!is_main_thread()) return std::nullopt;
  for (auto& w : inner_->windows) {
    if (w->label == label) return Window(w);
  }
  return std::nullopt;
}

std::vector<Window> App::windows() const {
  std::vector<Window> out;
  if (!is_main_thread()) return out;
  for (auto& w : inner_->windows) out.emplace_back(w);
  return out;
}

void App::exit(int code) const {
  auto inner = inner_;
  inner->post([inner, code] {
    inner->exit_code = code;
    inner->running = false;
    if (inner->loop && g_main_loop_is_running(inner->loop)) g_main_loop_quit(inner->loop);
  });
}

void App::restart() const {
  auto inner = inner_;
  inner->post([inner] {
    inner->cleanup();
    exec_self();
  });
}

bool App::on_main_thread() { return is_main_thread(); }

// ---- Builder ----

Builder::Builder() : inner_(std::make_shared<AppInner>()) {}
Builder::~Builder() = default;

Builder& Builder::plugin(std::unique_ptr<Plugin> plugin) {
  inner_->plugins.push_back(std::move(plugin));
  return *this;
}

Builder& Builder::setup(SetupHook hook) {
  inner_->setup_hook = std::move(hook);
  return *this;
}

Builder& Builder::on_window_event(WindowEventHook hook) {
  inner_->window_event_hook = std::move(hook);
  return *this;
}

StateRegistry& Builder::states() { return inner_->states; }

Result<int> Builder::run(Context context) {
  auto inner = inner_;
  if (inner->started) return Error{"the application has already run"};
  inner->started = true;
  adopt_inherited_children();
  set_main_thread();
  if (!gtk_init_check()) return Error{"cannot initialise GTK (no display available)"};

  inner->context = std::move(context);
  install_default_icon(inner->context);
  {
    unsigned char bytes[16];
    if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
      return Error{"the system's random source failed"};
    }
    static const char* hex = "0123456789abcdef";
    for (unsigned char b : bytes) {
      inner->post_nonce.push_back(hex[b >> 4]);
      inner->post_nonce.push_back(hex[b & 15]);
    }
  }
  inner->running = true;
  inner->loop = g_main_loop_new(g_main_context_default(), FALSE);
  App app(inner);

  auto finish = [&](std::optional<Error> error) -> Result<int> {
    inner->cleanup();
    // Destroy what is left; their Destroyed events are still delivered.
    auto left = inner->windows;
    for (auto& w : left) {
      if (w->window) gtk_window_destroy(w->window);
    }
    while (g_main_context_pending(g_main_context_default())) {
      g_main_context_iteration(g_main_context_default(), FALSE);
    }
    inner->running = false;
    g_main_loop_unref(inner->loop);
    inner->loop = nullptr;
    if (error) return *error;
    return inner->exit_code;
  };

  Extensions::Impl ext_impl{inner.get(), app};
  Extensions extensions(&ext_impl);
  for (auto& install : inner->context.extensions) install(extensions);
  for (auto& plugin : inner->plugins) {
    Status status = plugin->setup(app, extensions);
    if (!status) {
      return finish(
          Error{"plugin " + plugin->name() + " failed to initialize: " + status.error().message});
    }
  }
  register_schemes(inner);

  for (const auto& entry : inner->context.config.windows) {
    if (!entry.create) continue;
    std::string url = entry.url;
    if (!has_url_scheme(url)) {
      if (inner->app_url_base.empty()) {
        return finish(Error{"window '" + entry.label + "': the application page '" + url +
                            "' needs an asset protocol"});
      }
      std::string base = inner->app_url_base;
      if (!base.empty() && base.back() == '/' && !url.empty() && url.front() == '/')
        url.erase(0, 1);
      url = base + url;
    }
    WindowBuilder builder(entry.label, url);
    builder.title(entry.title.empty() ? entry.label : entry.title)
        .inner_size(entry.width, entry.height)
        .decorations(entry.decorations)
        .resizable(entry.resizable)
        .visible(entry.visible);
    if (entry.min_width && entry.min_height)
      builder.min_inner_size(*entry.min_width, *entry.min_height);
    auto built = builder.build(app);
    if (!built) return finish(built.error());
  }

  if (inner->setup_hook) {
    Status status = inner->setup_hook(app);
    if (!status) return finish(Error{"Failed to setup app: " + status.error().message});
  }

  // The loop runs unless exit was requested already, or every window is gone already.
  if (inner->running && !(inner->ever_had_window && inner->windows.empty())) {
    g_main_loop_run(inner->loop);
  }
  return finish(std::nullopt);
}

}  // namespace ostravine::fw
