// The executable's entry: the application with its plugins, the shared server state and the two
// hooks, the application context built on a thread of its own, and the run.
#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>

#include "app.h"
#include "framework/app.hpp"
#include "framework/plugins/notification.hpp"
#include "framework/plugins/opener.hpp"
#include "framework/plugins/process.hpp"
#include "minimal_app_context.hpp"
#include "server_child.h"

namespace ostravine {
namespace {

constexpr std::size_t CONTEXT_THREAD_STACK = 8 * 1024 * 1024;

struct ContextJob {
  std::shared_ptr<const fw::AssetSource> assets;
  std::optional<fw::Context> context;
};

void* context_creation_thread(void* arg) {
  auto* job = static_cast<ContextJob*>(arg);
  try {
    job->context = run_context_thread(std::move(job->assets));
  } catch (...) {
    job->context.reset();
  }
  return nullptr;
}

// Builds the context on a thread with an 8 MiB stack and joins it.
fw::Context build_context_on_thread(std::shared_ptr<const fw::AssetSource> assets) {
  ContextJob job{std::move(assets), std::nullopt};
  pthread_attr_t attr;
  pthread_t thread;
  int rc = pthread_attr_init(&attr);
  if (rc == 0) rc = pthread_attr_setstacksize(&attr, CONTEXT_THREAD_STACK);
  if (rc == 0) rc = pthread_create(&thread, &attr, context_creation_thread, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    std::fprintf(stderr, "unable to create thread with 8MiB stack: %s\n", std::strerror(rc));
    std::exit(101);
  }
  pthread_join(thread, nullptr);
  if (!job.context) {
    std::fprintf(stderr, "the generated application context failed while being created\n");
    std::exit(101);
  }
  return std::move(*job.context);
}

}  // namespace
}  // namespace ostravine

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

  fw::Context context = build_context_on_thread(embedded_asset_table());
  fw::Result<int> code = builder.run(std::move(context));
  if (!code) fw::fatal("Ostravine failed to start: " + code.error().message);
  return *code;
}
