// The executable's entry: the application with its plugins, the shared server state and the two
// hooks, the application context built on a thread of its own (8 MiB stack; a failure there ends
// the process with status 101), and the run.
#include "app.h"
#include "app_context.hpp"
#include "framework/app.hpp"
#include "framework/plugins/notification.hpp"
#include "framework/plugins/opener.hpp"
#include "framework/plugins/process.hpp"
#include "server_child.h"

int main() {
  using namespace ostravine;
  fw::Builder builder;
  builder.plugin(fw::process::init())
      .plugin(fw::notification::init())
      .plugin(fw::opener::init());
  builder.manage(ServerChild{});
  builder.setup(setup_app);
  builder.on_window_event([&builder](const fw::Window& window, const fw::WindowEvent& event) {
    on_main_window_event(builder.states(), window, event);
  });

  fw::Context context = create_context_on_thread(embedded_asset_table());
  fw::Result<int> code = builder.run(std::move(context));
  if (!code) fw::fatal("Ostravine failed to start: " + code.error().message);
  return *code;
}
