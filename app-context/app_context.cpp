/*
 * Assembles the application context from data generated at build time, and builds it on its own
 * thread with an 8 MiB stack. build_app_context fills the config, package, icon and capability
 * table, then attaches the IPC extension and, only when assets are present, the asset protocol
 * extension. create_context_on_thread passes the assets to a worker through a ContextJob on the
 * caller's stack, joins the worker, and turns a missing result into exit status 101.
 */
#include "app_context.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>

#include "framework/ipc.hpp"

namespace ostravine {

std::shared_ptr<const fw::AssetSource> embedded_asset_table() {
  return std::make_shared<const fw::AssetSource>(&generated::web_assets);
}

fw::Context build_app_context(std::shared_ptr<const fw::AssetSource> assets) {
  fw::Context ctx;
  ctx.config = generated::make_config();
  ctx.package = generated::make_package();
  ctx.default_window_icon = generated::make_default_icon();
  ctx.capabilities = std::make_shared<const fw::CapabilityTable>(&generated::kCapabilities);
  ctx.assets = std::move(assets);
  // The IPC extension receives the capability table, config and package, so it is added only after
  // those fields are filled.
  ctx.extensions.push_back(fw::ipc_extension(ctx.capabilities, ctx.config, ctx.package));
  if (ctx.assets) {
    // When the config has no csp value, the asset protocol is given an empty string.
    ctx.extensions.push_back(fw::asset_protocol_extension(ctx.assets, ctx.config.csp.value_or("")));
  }
  return ctx;
}

fw::Context run_context_thread(std::shared_ptr<const fw::AssetSource> assets) {
  return build_app_context(std::move(assets));
}

namespace {

struct ContextJob {
  std::shared_ptr<const fw::AssetSource> assets;
  std::optional<fw::Context> result;
};

void* context_creation_thread(void* arg) {
  auto* job = static_cast<ContextJob*>(arg);
  pthread_setname_np(pthread_self(), "app-context");
  try {
    // The assets are moved out of the job. Any exception leaves result empty, which the caller
    // treats as a failed build.
    job->result = run_context_thread(std::move(job->assets));
  } catch (...) {
    job->result.reset();
  }
  return nullptr;
}

}  // namespace

fw::Context create_context_on_thread(std::shared_ptr<const fw::AssetSource> assets) {
  constexpr std::size_t kStack = 8 * 1024 * 1024;
  ContextJob job{std::move(assets), std::nullopt};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  int err = pthread_attr_setstacksize(&attr, kStack);
  pthread_t thread{};
  if (err == 0) err = pthread_create(&thread, &attr, context_creation_thread, &job);
  pthread_attr_destroy(&attr);
  if (err != 0) {
    std::fprintf(stderr, "unable to create thread with 8MiB stack: %s\n", std::strerror(err));
    std::exit(101);
  }
  // The join must come before job is read, because the worker writes job.result and job lives on
  // this stack frame.
  pthread_join(thread, nullptr);
  if (!job.result) {
    std::fprintf(stderr, "the generated application context failed while being created\n");
    std::exit(101);
  }
  return std::move(*job.result);
}

}  // namespace ostravine
