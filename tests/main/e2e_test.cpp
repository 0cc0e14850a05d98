// The real executable in a temporary application directory, under Xvfb, with a fixture server.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstring>

#include <fstream>
#include <iterator>
#include <regex>

#include "harness/app_harness.h"

namespace ostravine {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::AppDir;

const fs::path FIXTURES = OSTRAVINE_SHELL_FIXTURES;
// The GLib criticals and warnings (of any log domain) in the application's output.
std::vector<std::string> glib_complaints(const AppDir& app) {
  std::ifstream log(app.out() / "app.log");
  std::vector<std::string> out;
  for (std::string line; std::getline(log, line);) {
    if (std::regex_search(line, std::regex(R"(-(CRITICAL|WARNING) \*\*)"))) out.push_back(line);
  }
  return out;
}

const std::regex UUID_V4("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");

TEST(EndToEnd, ServerPageGetsTheGlobalsStaysOnItsOriginAndClosingStopsTheServer) {
  AppDir app;
  app.install_server(FIXTURES / "page_server.cjs");
  app.install_fake_default_handler();
  ChildProcess shell = app.launch();

  auto server = app.wait_for_json("server.json", 30s);
  ASSERT_TRUE(server) << "the fixture server was not started";
  const std::string token = (*server)["env"].value("OSTRAVINE_SERVER_TOKEN", "");
  EXPECT_TRUE(std::regex_match(token, UUID_V4)) << token;
  const std::string broker = (*server)["env"].value("OSTRAVINE_CREDENTIAL_BROKER", "");
  const std::string credential = (*server)["env"].value("OSTRAVINE_CREDENTIAL_TOKEN", "");
  EXPECT_TRUE(std::regex_match(broker, std::regex(R"(^127\.0\.0\.1:[0-9]+$)"))) << broker;
  EXPECT_TRUE(std::regex_match(credential, UUID_V4)) << credential;
  EXPECT_NE(credential, token);
  const auto args = (*server)["args"].get<std::vector<std::string>>();
  ASSERT_GE(args.size(), 2u);
  EXPECT_EQ(args.back(), app.data_dir().string());
  EXPECT_EQ(args[args.size() - 2], "--data-dir");

  // The page the server serves saw the token and the frame mode, and nothing else of ours.
  auto report = app.wait_for_json("report.json", 30s);
  ASSERT_TRUE(report) << "the server's page did not report";
  EXPECT_EQ((*report)["token"], token);
  EXPECT_EQ((*report)["frame"], "custom");
  EXPECT_EQ((*report)["titlebar"], "undefined");
  const int port = (*server)["port"];
  const std::string origin = "http://127.0.0.1:" + std::to_string(port) + "/";
  EXPECT_EQ((*report)["href"], origin);

  // The page's attempts to leave all failed: it is still there afterwards. The https and mailto
  // addresses went to the system's default handler (the window.open one without a window), the
  // tel address went nowhere, and the other port of 127.0.0.1 was never reached.
  auto still_here = app.wait_for_json("still-here.json", 20s);
  ASSERT_TRUE(still_here) << "the page did not stay";
  EXPECT_EQ((*still_here)["href"], origin);
  EXPECT_EQ((*still_here)["windowOpenReturned"], nullptr);
  EXPECT_FALSE(app.exists("decoy-hit.json"));
  std::vector<std::string> opened;
  test::wait_until(
      [&] {
        std::ifstream in(app.out() / "opened.txt");
        opened.clear();
        for (std::string line; std::getline(in, line);) opened.push_back(line);
        return opened.size() >= 3;
      },
      5s);
  EXPECT_EQ(opened, (std::vector<std::string>{"https://example.com/new-window",
                                              "https://example.com/external",
                                              "mailto:someone@example.com"}));

  // Closing window "main" stops the server, and the application ends with its last window.
  const pid_t server_pid = (*server)["pid"];
  EXPECT_FALSE(test::process_ended(server_pid));
  ASSERT_TRUE(test::close_window_named("Ostravine"));
  EXPECT_TRUE(test::wait_until([&] { return test::process_ended(server_pid); }, 10s));
  EXPECT_TRUE(test::wait_until([&] { return shell.try_wait() == true; }, 15s));
  // The window went without a GLib critical or warning (a handler left on a finalised object
  // shows as one).
  EXPECT_EQ(glib_complaints(app), std::vector<std::string>{});
}

// A page whose address holds characters that a browser keeps in the hash but RFC 3986 forbids
// there still reaches its commands: the capability check compares the origin.
TEST(EndToEnd, APageWithBarsAndBracketsInItsHashStillCommandsTheWindow) {
  AppDir app;
  app.install_server(FIXTURES / "page_server.cjs");
  app.env()["FIXTURE_MODE"] = "hash";
  ChildProcess shell = app.launch();

  auto server = app.wait_for_json("server.json", 30s);
  auto ipc = app.wait_for_json("ipc.json", 30s);
  ASSERT_TRUE(server && ipc) << "the page did not note its commands";
  const std::string origin = "http://127.0.0.1:" + (*server)["port"].dump() + "/";
  EXPECT_EQ((*ipc)["href"], origin + "#a|b[1]^{2}");
  EXPECT_EQ((*ipc)["maximized"], (nlohmann::json{{"ok", true}, {"value", false}}));
  EXPECT_EQ((*ipc)["minimize"], (nlohmann::json{{"ok", true}, {"value", nullptr}}));

  ASSERT_TRUE(test::close_window_named("Ostravine"));
  EXPECT_TRUE(test::wait_until([&] { return shell.try_wait() == true; }, 15s));
}

TEST(EndToEnd, ServerThatEndsAtOnceIsStartedAgainOnAFreshPortThatIsRemembered) {
  AppDir app;
  app.install_server(FIXTURES / "page_server.cjs");
  app.env()["FIXTURE_FAIL_FIRST"] = "1";
  app.env()["FIXTURE_MODE"] = "plain";
  ChildProcess shell = app.launch();

  auto report = app.wait_for_json("report.json", 30s);
  ASSERT_TRUE(report) << "the second server's page did not report";
  auto failed = app.wait_for_json("failed-once.json", 1s);
  auto server = app.wait_for_json("server.json", 1s);
  ASSERT_TRUE(failed && server);
  const int port = (*server)["port"];
  EXPECT_NE((*failed)["port"], port);
  std::ifstream remembered(app.data_dir() / "server-port");
  std::string text((std::istreambuf_iterator<char>(remembered)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, std::to_string(port));

  // Both runs appended their standard error to server.log in the log directory.
  std::ifstream log(app.log_dir() / "server.log");
  std::vector<std::string> lines;
  for (std::string line; std::getline(log, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0].ends_with("on port " + (*failed)["port"].dump()));
  EXPECT_TRUE(lines[1].ends_with("on port " + std::to_string(port)));

  ASSERT_TRUE(test::close_window_named("Ostravine"));
  EXPECT_TRUE(test::wait_until([&] { return test::process_ended((*server)["pid"]); }, 10s));
  EXPECT_TRUE(test::wait_until([&] { return shell.try_wait() == true; }, 15s));
}

TEST(EndToEnd, ClosingTheWindowWhileTheServerStartsLeavesNoServerBehind) {
  AppDir app;
  app.install_server(FIXTURES / "page_server.cjs");
  app.env()["FIXTURE_READY_DELAY_MS"] = "8000";
  ChildProcess shell = app.launch();
  auto server = app.wait_for_json("server.json", 30s);
  ASSERT_TRUE(server);
  ASSERT_TRUE(test::wait_until([] { return test::window_exists("Ostravine"); }, 10s));
  ASSERT_TRUE(test::close_window_named("Ostravine"));
  EXPECT_TRUE(test::wait_until([&] { return shell.try_wait() == true; }, 15s));
  EXPECT_TRUE(test::wait_until([&] { return test::process_ended((*server)["pid"]); }, 10s));
  EXPECT_FALSE(app.exists("report.json"));
}

TEST(EndToEnd, RestartFromThePageStopsTheOldServerBeforeTheNewInstanceStartsItsOwn) {
  AppDir app;
  app.install_server(FIXTURES / "page_server.cjs");
  app.env()["FIXTURE_MODE"] = "restart";
  ChildProcess shell = app.launch();

  auto first = app.wait_for_json("report.json", 30s);
  auto first_server = app.wait_for_json("server.json", 1s);
  ASSERT_TRUE(first && first_server);
  const std::string first_token = (*first)["token"];

  // The restarted instance's page reports with a token of its own.
  std::optional<nlohmann::json> second;
  ASSERT_TRUE(test::wait_until(
      [&] {
        second = app.wait_for_json("report.json", 0s);
        return second && (*second)["token"] != first_token;
      },
      30s))
      << "no page of a restarted instance reported";
  EXPECT_TRUE(app.exists("restart-requested.json"));
  auto second_server = app.wait_for_json("server.json", 1s);
  ASSERT_TRUE(second_server);
  EXPECT_EQ((*second)["token"], (*second_server)["env"]["OSTRAVINE_SERVER_TOKEN"]);
  EXPECT_NE((*second_server)["pid"], (*first_server)["pid"]);
  EXPECT_TRUE(test::process_ended((*first_server)["pid"]));
  // The old server was gone before the new one looked for a port: it found the same one free.
  EXPECT_EQ((*second_server)["port"], (*first_server)["port"]);
  EXPECT_EQ(shell.try_wait(), false);  // restarted in place
  // The old server was collected before the executable was replaced: no zombie is left under the
  // new instance (`ps --ppid` of the shell lists none in state Z).
  EXPECT_EQ(test::zombie_children(shell.pid()), std::vector<pid_t>{});

  ASSERT_TRUE(test::close_window_named("Ostravine"));
  EXPECT_TRUE(test::wait_until([&] { return test::process_ended((*second_server)["pid"]); }, 10s));
  EXPECT_TRUE(test::wait_until([&] { return shell.try_wait() == true; }, 15s));
}

// SIGTERM, SIGINT and SIGHUP close the application as closing its window does: the shell ends
// normally and its server, running or still starting, is gone with it.
TEST(EndToEnd, TerminationSignalsCloseTheApplicationAndStopTheServer) {
  struct Case {
    int signal;
    bool while_starting;
  };
  for (const Case c : {Case{SIGTERM, false}, Case{SIGINT, false}, Case{SIGHUP, false},
                       Case{SIGTERM, true}}) {
    SCOPED_TRACE(std::string(strsignal(c.signal)) + (c.while_starting ? " while starting" : ""));
    AppDir app;
    app.install_server(FIXTURES / "page_server.cjs");
    if (c.while_starting) app.env()["FIXTURE_READY_DELAY_MS"] = "8000";
    ChildProcess shell = app.launch();
    auto server = app.wait_for_json("server.json", 30s);
    ASSERT_TRUE(server);
    if (!c.while_starting) {
      ASSERT_TRUE(app.wait_for_json("report.json", 30s));
    }
    const pid_t server_pid = (*server)["pid"];
    ASSERT_EQ(::kill(shell.pid(), c.signal), 0);
    EXPECT_TRUE(test::wait_until([&] { return test::process_ended(server_pid); }, 10s));
    ASSERT_TRUE(test::wait_until([&] { return shell.try_wait() == true; }, 15s));
    const std::optional<int> status = shell.wait();
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFEXITED(*status)) << "ended by the signal instead of closing";
    EXPECT_EQ(WEXITSTATUS(*status), 0);
  }
}

}  // namespace
}  // namespace ostravine
