// The generated configuration as the framework receives it.
#include <gtest/gtest.h>

#include "app_context.hpp"

namespace {

TEST(AppContext, CarriesTheConfiguration) {
  const auto assets = ostravine::embedded_asset_table();
  const ostravine::fw::Context ctx = ostravine::create_context_on_thread(assets);
  const auto& c = ctx.config;
  EXPECT_EQ(c.product_name, "Ostravine");
  EXPECT_EQ(c.version, "0.14.8");
  EXPECT_EQ(c.identifier, "dev.ostravine.desktop");
  ASSERT_EQ(c.windows.size(), 1u);
  const auto& w = c.windows[0];
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.url, "index.html");
  EXPECT_EQ(w.title, "Ostravine");
  EXPECT_EQ(w.width, 1280);
  EXPECT_EQ(w.height, 820);
  EXPECT_EQ(w.min_width, 880);
  EXPECT_EQ(w.min_height, 560);
  EXPECT_FALSE(w.create);  // the shell builds window "main" itself
  EXPECT_FALSE(w.drag_drop_enabled);
  EXPECT_TRUE(w.resizable && w.decorations && w.visible);
  ASSERT_TRUE(c.csp);
  EXPECT_EQ(*c.csp,
            "default-src 'self' http://127.0.0.1:*; connect-src http://127.0.0.1:*; img-src 'self' "
            "data:; "
            "style-src 'self' 'unsafe-inline'");
  EXPECT_EQ(c.csp->size(), 125u);
  EXPECT_EQ(c.frontend_dist, "../../web/dist");
  EXPECT_EQ(c.bundle_icons, std::vector<std::string>{"icons/icon.png"});
  EXPECT_EQ(c.external_bin, std::vector<std::string>{"binaries/ostravine-node"});

  EXPECT_EQ(ctx.package.name, "Ostravine");
  EXPECT_EQ(ctx.package.package_name, "ostravine");
  EXPECT_EQ(ctx.package.version, "0.14.8");
  EXPECT_EQ(ctx.package.authors, "");
  EXPECT_EQ(ctx.package.description,
            "Ostravine: desktop coding workspace for local and hosted coding agents");

  ASSERT_TRUE(ctx.default_window_icon);
  EXPECT_EQ(ctx.default_window_icon->width, 16u);
  EXPECT_EQ(ctx.default_window_icon->height, 16u);
  EXPECT_EQ(ctx.default_window_icon->rgba.size(), 1024u);

  EXPECT_EQ(ctx.assets, assets);
  ASSERT_TRUE(ctx.capabilities);
  EXPECT_EQ(ctx.capabilities->commands().size(), 65u);
  EXPECT_EQ(ctx.extensions.size(), 2u);  // the IPC and the asset protocol
}

}  // namespace
