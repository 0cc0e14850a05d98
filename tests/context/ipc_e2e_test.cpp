// The real executable in a temporary application directory under Xvfb, with a fixture server whose
// page tries the page-to-shell commands.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "harness/app_harness.h"

namespace ostravine {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using test::AppDir;

const fs::path FIXTURES = OSTRAVINE_CONTEXT_FIXTURES;

struct PageRun {
  json server;
  json report;
  std::optional<json> frame;
};

// Starts the app with the fixture server announcing itself on `host` and collects the page's
// report; then the page asks to close its window, which ends the application when the page may.
PageRun run_page(const std::string& host, const std::string& shot, bool page_may_close) {
  AppDir app;
  app.install_server(FIXTURES / "ipc_server.cjs");
  app.env()["FIXTURE_HOST"] = host;
  ChildProcess shell = app.launch();
  PageRun run;
  auto server = app.wait_for_json("server.json", 30s);
  EXPECT_TRUE(server) << "the fixture server was not started";
  if (!server) return run;
  run.server = *server;
  auto report = app.wait_for_json("report.json", 60s);
  EXPECT_TRUE(report) << "the page did not report";
  if (report) run.report = *report;
  run.frame = app.wait_for_json("frame.json", 10s);
  if (const char* dir = std::getenv("OSTRAVINE_SCREENSHOT_DIR"))
    test::screenshot(fs::path(dir) / shot);
  // The page's refused attempts (exit, resource ids of the shell) left the server running.
  EXPECT_FALSE(test::process_ended((*server)["pid"]));
  const pid_t server_pid = (*server)["pid"];
  std::ofstream(app.out() / "may-close").put('\n');
  if (page_may_close) {
    // The page closes its own window: the application ends and the server with it.
    EXPECT_TRUE(test::wait_until([&] { return shell.try_wait() == true; }, 15s))
        << "the window did not close";
    EXPECT_TRUE(test::wait_until([&] { return test::process_ended(server_pid); }, 10s));
  } else {
    auto closed = app.wait_for_json("closed.json", 10s);
    EXPECT_TRUE(closed && !(*closed)["close"]["ok"].get<bool>())
        << (closed ? closed->dump() : "no answer");
    // The page's failed attempts left the server running.
    EXPECT_FALSE(test::process_ended(server_pid));
    EXPECT_TRUE(test::close_window_named("Ostravine"));
    EXPECT_TRUE(test::wait_until([&] { return shell.try_wait() == true; }, 15s));
  }
  return run;
}

void expect_refused(const json& r, const std::string& key, const std::string& part) {
  ASSERT_TRUE(r.contains(key)) << key;
  EXPECT_FALSE(r[key]["ok"].get<bool>()) << key << ": " << r[key].dump();
  EXPECT_NE(r[key].value("error", "").find(part), std::string::npos)
      << key << ": " << r[key].dump();
}

TEST(IpcEndToEnd, LoopbackPageMayUseTheGrantedCommandsOnly) {
  const PageRun run = run_page("127.0.0.1", "ipc-loopback.png", true);
  const json& r = run.report;
  ASSERT_FALSE(r.is_null());
  EXPECT_EQ(r["href"], "http://127.0.0.1:" + std::to_string(run.server["port"].get<int>()) + "/");
  ASSERT_TRUE(r["hasHost"].get<bool>());
  EXPECT_EQ(r["windowLabel"], "main");
  EXPECT_EQ(r["webviewLabel"], "main");

  EXPECT_TRUE(r["is_maximized"]["ok"].get<bool>()) << r["is_maximized"].dump();
  EXPECT_TRUE(r["is_maximized"]["value"].is_boolean());
  EXPECT_TRUE(r["minimize"]["ok"].get<bool>()) << r["minimize"].dump();
  EXPECT_EQ(r["version"]["value"], "0.14.8");
  EXPECT_TRUE(r["zoom"]["ok"].get<bool>()) << r["zoom"].dump();
  EXPECT_EQ(r["event"]["value"], json({{"n", 42}})) << r["event"].dump();

  expect_refused(r, "set_decorations", "not allowed");
  expect_refused(r, "exit", "not allowed");
  expect_refused(r, "maximize", "not allowed");
  expect_refused(r, "open_file", "scope");
  expect_refused(r, "create_channel", "not supported on this platform");
  // No resource id reaches the shell's own entries (the server guard among them).
  for (const json& c : r["close_resources"]) {
    EXPECT_FALSE(c["ok"].get<bool>()) << c.dump();
  }

  // A frame inside the page has no page global, and its own messages are refused at the shell.
  ASSERT_TRUE(run.frame) << "the embedded frame did not report";
  EXPECT_FALSE((*run.frame)["hasHost"].get<bool>());
  EXPECT_FALSE((*run.frame)["hasPost"].get<bool>());
  ASSERT_TRUE((*run.frame).value("hasHandler", false)) << run.frame->dump();
  EXPECT_FALSE((*run.frame)["answer"]["ok"].get<bool>()) << run.frame->dump();
  EXPECT_NE((*run.frame)["answer"].value("error", "").find("main frame"), std::string::npos)
      << run.frame->dump();
}

TEST(IpcEndToEnd, LocalhostPageIsRefusedEverything) {
  const PageRun run = run_page("localhost", "ipc-localhost.png", false);
  const json& r = run.report;
  ASSERT_FALSE(r.is_null());
  EXPECT_EQ(r["href"], "http://localhost:" + std::to_string(run.server["port"].get<int>()) + "/");
  ASSERT_TRUE(r["hasHost"].get<bool>());
  for (const char* key : {"is_maximized", "minimize", "set_decorations", "exit", "maximize",
                          "version", "zoom", "open_file", "create_channel", "event"}) {
    expect_refused(r, key, "origin");
  }
  for (const json& c : r["close_resources"]) {
    EXPECT_FALSE(c["ok"].get<bool>());
    EXPECT_NE(c.value("error", "").find("origin"), std::string::npos) << c.dump();
  }
}

}  // namespace
}  // namespace ostravine
