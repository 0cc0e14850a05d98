// The generated application context: the configuration, package information, default window
// icon, resolved capability table and embedded asset table, all fixed at build time, with the
// framework extensions that serve them (the page-to-shell IPC and the asset protocol).
#pragma once

#include <memory>

#include "framework/assets.hpp"
#include "framework/capability.hpp"
#include "framework/context.hpp"

namespace ostravine {

// The asset table generated from the web client's build output (empty when there was none).
std::shared_ptr<const fw::AssetSource> embedded_asset_table();

// The finished application context around `assets`. Cannot fail.
fw::Context build_app_context(std::shared_ptr<const fw::AssetSource> assets);

// The body of the context-creation thread: runs build_app_context.
fw::Context run_context_thread(std::shared_ptr<const fw::AssetSource> assets);

// Starts the context-creation thread with an 8 MiB stack, runs run_context_thread on it and joins
// it. When the thread cannot be started: "unable to create thread with 8MiB stack: <error>" on
// standard error and exit status 101; when building the context fails: one line on standard
// error saying so and exit status 101.
fw::Context create_context_on_thread(std::shared_ptr<const fw::AssetSource> assets);

namespace generated {
fw::Config make_config();
fw::PackageInfo make_package();
fw::Icon make_default_icon();
extern const fw::CapabilityData kCapabilities;
extern const fw::AssetTableData web_assets;
}  // namespace generated

}  // namespace ostravine
