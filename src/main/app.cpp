#include "app.h"

#include <glib-unix.h>

#include <csignal>
#include <system_error>
#include <thread>

#include "broker_thread.h"
#include "framework/csp.hpp"
#include "framework/plugins/opener.hpp"
#include "framework/resources.hpp"
#include "net.h"
#include "pages.h"
#include "paths.h"
#include "server_guard.h"
#include "token.h"

namespace ostravine {

namespace fs = std::filesystem;

namespace {

// Starts a detached thread; a thread that cannot be started ends the program.
template <class F>
void spawn_detached(F&& body) {
  try {
    std::thread(std::forward<F>(body)).detach();
  } catch (const std::system_error& e) {
    fw::fatal(std::string("failed to spawn thread: ") + e.what());
  }
}

std::string_view error_page(ServerStartError kind) {
  switch (kind) {
    case ServerStartError::NeedsNode:
      return NEEDS_NODE_PAGE;
    case ServerStartError::MissingFiles:
      return MISSING_FILES_PAGE;
    case ServerStartError::CouldNotStart:
      break;
  }
  return COULD_NOT_START_PAGE;
}

void open_with_system_handler(const std::string& url) { (void)fw::opener::open_url(url); }

// Runs on the main loop, never inside the signal handler: GLib's signal source only wakes the loop.
gboolean close_on_signal(gpointer data) {
  const fw::App& app = *static_cast<const fw::App*>(data);
  close_application(app);
  return G_SOURCE_CONTINUE;
}

}  // namespace

std::optional<fs::path> AppLaunchHost::executable_path() { return current_executable(); }
std::optional<fs::path> AppLaunchHost::resource_dir() { return app_.path().resource_dir(); }
std::optional<fs::path> AppLaunchHost::log_dir() { return app_.path().app_log_dir(); }

std::optional<ServerChild> AppLaunchHost::server_child() {
  std::shared_ptr<ServerChild> managed = app_.state<ServerChild>();
  if (!managed) return std::nullopt;
  return *managed;
}

void AppLaunchHost::add_server_guard(const ServerChild& child) {
  // The identifier is not kept: nothing can close the guard but the table's clean-up.
  (void)app_.resources().add(std::make_shared<ServerGuard>(child));
}

void server_startup_thread(ServerThreadState state) {
  AppLaunchHost host(state.app);
  std::variant<std::string, ServerStartError> result =
      start_server(host, state.server_token, state.broker);

  std::string target;
  if (const std::string* address = std::get_if<std::string>(&result)) {
    // The slot holds the server's origin before the navigation reaches the handler.
    if (std::optional<Url> url = Url::parse(*address)) state.server_url_slot->store(*url);
    target = *address;
  } else {
    (void)state.window.set_decorations(true);
    target = std::string(error_page(std::get<ServerStartError>(result)));
  }
  if (Url::parse(target)) (void)state.window.navigate(target);
}

void close_application(const fw::App& app) {
  std::optional<fw::Window> window = app.get_window(MAIN_WINDOW_LABEL);
  // Closing the window stops the server (the window-event hook) and, as the last window, ends
  // the loop; the exit clean-up then stops anything still held. Without a window, or when it
  // cannot be closed, the application exits directly, with the same clean-up.
  if (!window || !window->close()) app.exit(0);
}

void close_on_termination_signals(const fw::App& app) {
  // The application handle lives as long as the process; the sources are never removed.
  static fw::App* held = nullptr;
  if (held) return;
  held = new fw::App(app);
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) g_unix_signal_add(signal, close_on_signal, held);
}

fw::Status setup_app(fw::App& app) {
  // Before any server exists: a signal from now on closes the application as closing its window
  // does, so no server outlives the shell.
  close_on_termination_signals(app);

  std::string server_token;
  try {
    server_token = new_uuid_v4();
  } catch (const std::exception& e) {
    return fw::Status::failure(e.what());
  }

  // The broker: without a listener and its address there is none, silently.
  std::optional<BrokerInfo> broker;
  if (std::optional<TcpListener> listener = TcpListener::bind_loopback(0)) {
    if (std::optional<std::string> address = listener->local_address()) {
      std::string credential_token;
      try {
        credential_token = new_uuid_v4();
      } catch (const std::exception& e) {
        return fw::Status::failure(e.what());
      }
      spawn_detached([l = std::move(*listener), t = credential_token]() mutable {
        credential_broker_thread(std::move(l), std::move(t));
      });
      broker = BrokerInfo{*address, credential_token};
    }
  }

  auto server_url_slot = std::make_shared<ServerUrlSlot>();

  if (!Url::parse(STARTING_PAGE)) return fw::Status::failure("the starting page is not a URL");
  // The framework puts the content-security policy into the starting page before loading it;
  // that form is let through as well.
  std::string starting_page_as_loaded;
  if (const std::optional<std::string>& csp = app.context().config.csp) {
    starting_page_as_loaded = fw::with_csp_meta(STARTING_PAGE, *csp).value_or("");
  }

  fw::Result<fw::Window> window =
      fw::WindowBuilder(std::string(MAIN_WINDOW_LABEL), std::string(STARTING_PAGE))
          .title("Ostravine")
          .inner_size(1280, 820)
          .min_inner_size(880, 560)
          .initialization_script(token_script(server_token))
          .on_new_window([](const std::string& url, const fw::WindowFeatures&) {
            on_main_new_window(url, open_with_system_handler);
            return fw::NewWindowResponse::Deny;
          })
          .on_navigation([slot = server_url_slot, loaded = starting_page_as_loaded](
                             const std::string& url) {
            return on_main_navigation(url, *slot, loaded, open_with_system_handler);
          })
          .initialization_script(std::string(FRAME_SCRIPT))
          .build(app);
  if (!window) return window.error();

  spawn_detached([state = ServerThreadState{app, server_token, broker, *window,
                                            server_url_slot}]() mutable {
    server_startup_thread(std::move(state));
  });
  return {};
}

void on_main_window_event(const fw::StateRegistry& states, const fw::Window& window,
                          const fw::WindowEvent& event) {
  if (window.label() != MAIN_WINDOW_LABEL || event.kind != fw::WindowEventKind::Destroyed) return;
  std::shared_ptr<ServerChild> managed = states.get<ServerChild>();
  if (!managed) return;
  stop_server(*managed->slot);
}

}  // namespace ostravine
