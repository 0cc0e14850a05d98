// A minimal application context for the shell until the generated one replaces it: the
// identifier, the content-security policy and the window entry, with no page command granted and
// no embedded assets. Remove this file and minimal_app_context.cpp when the generated context is
// in the build, and include its header in main.cpp instead.
#pragma once

#include <memory>

#include "framework/context.hpp"

namespace ostravine::fw {
class AssetSource;
}

namespace ostravine {

std::shared_ptr<const fw::AssetSource> embedded_asset_table();
fw::Context build_app_context(std::shared_ptr<const fw::AssetSource> assets);
fw::Context run_context_thread(std::shared_ptr<const fw::AssetSource> assets);

}  // namespace ostravine
