// The real executable, under Xvfb and against a private keyring, with a fixture server that
// takes the broker's address and token from its environment and saves, reads and forgets keys
// through the broker.
#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include "harness/app_harness.h"
#include "keyring_items.hpp"

namespace ostravine {
namespace {

using namespace std::chrono_literals;
using credentials::testing::keyring_items;

TEST(BrokerEndToEnd, FixtureServerSavesReadsAndForgetsThroughTheBroker) {
  test::AppDir app;
  app.install_server(std::filesystem::path(OSTRAVINE_BROKER_FIXTURES) / "broker_fixture_server.cjs");
  // Values inherited from whoever started the shell never reach the server.
  app.env()["OSTRAVINE_CREDENTIAL_BROKER"] = "127.0.0.1:1";
  app.env()["OSTRAVINE_CREDENTIAL_TOKEN"] = "stale";
  ChildProcess shell = app.launch();

  const auto result = app.wait_for_json("broker.json", 60s);
  ASSERT_TRUE(result) << "the fixture server wrote no result";
  ASSERT_FALSE(result->contains("error")) << result->dump();
  const std::string broker = (*result)["broker"].is_string() ? (*result)["broker"] : "";
  EXPECT_TRUE(std::regex_match(broker, std::regex(R"(^127\.0\.0\.1:[0-9]+$)"))) << broker;
  EXPECT_NE(broker, "127.0.0.1:1");
  EXPECT_EQ((*result)["tokenForm"], true);
  EXPECT_EQ((*result)["tokensDiffer"], true);

  const nlohmann::json expected = nlohmann::json::array({
      {"save openrouter", R"({"key":null,"ok":true})"},
      {"save quorvex", R"({"key":null,"ok":true})"},
      {"read openrouter", R"({"key":"sk-or-e2e-1","ok":true})"},
      {"read quorvex", R"({"key":"qv-e2e-\"\\-2","ok":true})"},
      {"forget openrouter", R"({"key":null,"ok":true})"},
      {"read openrouter", R"({"key":null,"ok":true})"},
      {"wrong token", ""},
  });
  EXPECT_EQ((*result)["replies"], expected);

  // The keys went to the Secret Service: quorvex's stays, openrouter's was forgotten.
  const auto quorvex = keyring_items("quorvex");
  ASSERT_EQ(quorvex.size(), 1u);
  EXPECT_EQ(quorvex[0].secret, "qv-e2e-\"\\-2");
  EXPECT_EQ(quorvex[0].label, "quorvex.dev.ostravine.desktop");
  EXPECT_EQ(quorvex[0].service, "dev.ostravine.desktop");
  EXPECT_TRUE(keyring_items("openrouter").empty());

  // The application carried on as usual: the window shows the server's page.
  EXPECT_TRUE(app.wait_for_json("loaded.json", 30s)) << "the window never showed the server's page";
  if (const char* shot = std::getenv("OSTRAVINE_BROKER_SCREENSHOT")) {
    std::this_thread::sleep_for(500ms);
    test::screenshot(shot);
  }
  ASSERT_TRUE(test::close_window_named("Ostravine"));
  EXPECT_TRUE(test::wait_until([&] { return shell.try_wait() == true; }, 15s));
}

}  // namespace
}  // namespace ostravine
