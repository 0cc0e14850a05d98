// The real executable with the real local server, under Xvfb and against a private keyring: an
// OpenRouter key saved with "remember" is found again after the application restarts, and is
// gone from the keyring once forgotten. No reply and no log line carries the key.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "harness/app_harness.h"
#include "keyring_items.hpp"

namespace ostravine {
namespace {

using namespace std::chrono_literals;
using credentials::testing::keyring_items;

constexpr const char* kKey = "sk-or-v1-restart-e2e-7f3a9c41d2";

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// One run of the application: launched, its phase's result read, then closed by the window's
// close button.
nlohmann::json run_phase(test::AppDir& app, const std::string& phase) {
  app.env()["KEY_PHASE"] = phase;
  ChildProcess shell = app.launch();
  auto result = app.wait_for_json(phase + ".json", 60s);
  EXPECT_TRUE(test::wait_until([] { return test::window_exists("Ostravine"); }, 30s));
  if (const char* dir = std::getenv("OSTRAVINE_KEY_SCREENSHOTS")) {
    std::this_thread::sleep_for(5s);
    test::screenshot(std::filesystem::path(dir) / ("key-restart-" + phase + ".png"));
  }
  EXPECT_TRUE(test::close_window_named("Ostravine"));
  EXPECT_TRUE(test::wait_until([&] { return shell.try_wait() == true; }, 15s));
  return result ? *result : nlohmann::json{{"error", "no result from the " + phase + " run"}};
}

TEST(KeyRestart, RememberedOpenRouterKeyIsReadBackAfterARestartAndForgotten) {
  if (!std::filesystem::exists(OSTRAVINE_SERVER_BUNDLE)) GTEST_SKIP() << "no server bundle: build server/ first";
  test::AppDir app;
  app.install_server(std::filesystem::path(OSTRAVINE_BROKER_FIXTURES) / "real_server_driver.cjs");
  std::filesystem::copy_file(OSTRAVINE_SERVER_BUNDLE, app.root() / "resources" / "real-server.cjs");
  if (std::filesystem::exists(OSTRAVINE_WEB_DIST)) app.install_frontend(OSTRAVINE_WEB_DIST);
  app.env()["KEY_TEXT"] = kKey;
  app.env()["OPENROUTER_API_KEY"] = std::nullopt;

  const auto saved = run_phase(app, "save");
  ASSERT_FALSE(saved.contains("error")) << saved.dump();
  EXPECT_EQ(saved["saveStatus"], 200);
  EXPECT_EQ(saved["after"]["configured"], true);
  EXPECT_EQ(saved["after"]["credentials"]["persistentSupported"], true);
  EXPECT_EQ(saved["after"]["credentials"]["saved"], true);
  EXPECT_EQ(saved["after"]["credentials"]["source"], "system");
  EXPECT_EQ(saved["keyInReplies"], false);
  const auto items = keyring_items("openrouter");
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].secret, kKey);

  // A new run of the application holds no session key: what it finds came from the keyring.
  const auto again = run_phase(app, "readback");
  ASSERT_FALSE(again.contains("error")) << again.dump();
  EXPECT_EQ(again["found"]["configured"], true);
  EXPECT_EQ(again["found"]["credentials"]["saved"], true);
  EXPECT_EQ(again["found"]["credentials"]["source"], "system");
  EXPECT_EQ(again["forgetStatus"], 200);
  EXPECT_EQ(again["after"]["configured"], false);
  EXPECT_EQ(again["after"]["credentials"]["saved"], false);
  EXPECT_EQ(again["after"]["credentials"]["source"], "none");
  EXPECT_TRUE(keyring_items("openrouter").empty());

  const auto log = read_file(app.log_dir() / "server.log");
  EXPECT_FALSE(log.empty()) << "the server wrote no log";
  EXPECT_EQ(log.find(kKey), std::string::npos) << "the key reached server.log";
}

}  // namespace
}  // namespace ostravine
