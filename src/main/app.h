// Start-up of the shell on the framework: the setup hook, the server thread, and the window-event
// hook that stops the server when window "main" goes away.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "framework/app.hpp"
#include "framework/state.hpp"
#include "framework/window.hpp"
#include "navigation.h"
#include "page_scripts.h"
#include "supervisor.h"

namespace ostravine {

inline constexpr std::string_view MAIN_WINDOW_LABEL = "main";
// The supervisor's view of the running application.
class AppLaunchHost : public LaunchHost {
 public:
  explicit AppLaunchHost(fw::App app) : app_(std::move(app)) {}
  std::optional<std::filesystem::path> executable_path() override;
  std::optional<std::filesystem::path> resource_dir() override;
  std::optional<std::filesystem::path> log_dir() override;
  std::optional<ServerChild> server_child() override;
  void add_server_guard(const ServerChild& child) override;

 private:
  fw::App app_;
};

// What the server thread owns until it ends.
struct ServerThreadState {
  fw::App app;
  std::string server_token;
  std::optional<BrokerInfo> broker;
  fw::Window window;
  std::shared_ptr<ServerUrlSlot> server_url_slot;
};

void server_startup_thread(ServerThreadState state);

// Closes window "main" as its close button does (the server stops with it and the application
// ends); without that window, ends the application. Main thread.
void close_application(const fw::App& app);

// SIGTERM, SIGINT and SIGHUP close the application through close_application, from the main loop.
void close_on_termination_signals(const fw::App& app);

// The setup hook: tokens, broker, window "main", server thread.
fw::Status setup_app(fw::App& app);

// The window-event hook: the destruction of window "main" stops the server.
void on_main_window_event(const fw::StateRegistry& states, const fw::Window& window,
                          const fw::WindowEvent& event);

}  // namespace ostravine
