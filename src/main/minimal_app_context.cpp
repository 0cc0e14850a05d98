#include "minimal_app_context.hpp"

namespace ostravine {

std::shared_ptr<const fw::AssetSource> embedded_asset_table() { return nullptr; }

fw::Context build_app_context(std::shared_ptr<const fw::AssetSource> assets) {
  fw::Context context;
  context.config.product_name = "Ostravine";
  context.config.version = "0.14.8";
  context.config.identifier = "dev.ostravine.desktop";
  context.config.csp =
      "default-src 'self' http://127.0.0.1:*; connect-src http://127.0.0.1:*; "
      "img-src 'self' data:; style-src 'self' 'unsafe-inline'";
  fw::WindowConfig main;
  main.label = "main";
  main.url = "index.html";
  main.title = "Ostravine";
  main.width = 1280;
  main.height = 820;
  main.min_width = 880;
  main.min_height = 560;
  main.create = false;
  main.drag_drop_enabled = false;
  context.config.windows.push_back(main);
  context.package.name = "Ostravine";
  context.package.version = "0.14.8";
  context.package.description =
      "Ostravine: desktop coding workspace for local and hosted coding agents";
  context.package.package_name = "ostravine";
  context.assets = std::move(assets);
  return context;
}

fw::Context run_context_thread(std::shared_ptr<const fw::AssetSource> assets) {
  return build_app_context(std::move(assets));
}

}  // namespace ostravine
