// The real executable with the real local server and the real web client, under Xvfb with a
// window manager and a notification service on the test's own session bus: the page's caption
// buttons act on the window, its header drags it, Ctrl+= zooms the webview, a link to another
// origin goes to the system's handler while the window keeps its page, a thread that needs the
// user raises a desktop notification while the window is in the background, and SIGTERM leaves
// no server behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <signal.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <thread>

#include "harness/app_harness.h"

namespace ostravine {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::AppDir;

const fs::path FIXTURES = OSTRAVINE_SHELL_FIXTURES;

using test::quoted;
using test::run;
using test::start;

// The server's API, called as the page would, with the token the fixture wrote down.
nlohmann::json api(const nlohmann::json& workspace, const std::string& method,
                   const std::string& route, const nlohmann::json& body = nullptr) {
  static const char* script =
      "const [base, token, method, route, body] = process.argv.slice(1);"
      "fetch(base + route, { method, headers: { authorization: 'Bearer ' + token,"
      " 'content-type': 'application/json' }, body: body === 'null' ? undefined : body })"
      ".then(async (r) => { process.stdout.write(await r.text() || 'null'); })"
      ".catch((e) => { process.stdout.write(JSON.stringify({ fetchError: String(e) })); });";
  const std::string out =
      run(quoted(OSTRAVINE_TEST_NODE) + " -e " + quoted(script) + " " +
          quoted(workspace["base"]) + " " + quoted(workspace["token"]) + " " + method + " " +
          quoted(route) + " " + quoted(body.dump()));
  return nlohmann::json::parse(out, nullptr, false);
}

struct Geometry {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

Geometry geometry(const std::string& window) {
  Geometry g;
  const std::string info = run("xwininfo -id " + window);
  std::smatch m;
  if (std::regex_search(info, m, std::regex(R"(Absolute upper-left X: +(-?\d+))"))) g.x = std::stoi(m[1]);
  if (std::regex_search(info, m, std::regex(R"(Absolute upper-left Y: +(-?\d+))"))) g.y = std::stoi(m[1]);
  if (std::regex_search(info, m, std::regex(R"(Width: (\d+))"))) g.width = std::stoi(m[1]);
  if (std::regex_search(info, m, std::regex(R"(Height: (\d+))"))) g.height = std::stoi(m[1]);
  return g;
}

std::string wm_state(const std::string& window) {
  return run("xprop -id " + window + " _NET_WM_STATE");
}
bool maximized(const std::string& window) {
  const std::string state = wm_state(window);
  return state.find("_NET_WM_STATE_MAXIMIZED_VERT") != std::string::npos &&
         state.find("_NET_WM_STATE_MAXIMIZED_HORZ") != std::string::npos;
}
bool hidden(const std::string& window) {
  return wm_state(window).find("_NET_WM_STATE_HIDDEN") != std::string::npos;
}

// A click at a point of the window, in the window's own pixels.
void click(const std::string& window, int x, int y) {
  run("xdotool mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y) +
      " click 1");
}

// Clicks until `done` holds (each click given 4 s to show), for at most `timeout`: the page may
// not be up yet, or still be laying itself out for a new window size, when the first click comes.
bool click_until(const std::string& window, const std::function<int()>& x, int y,
                 const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  return test::wait_until(
      [&] {
        click(window, x(), y);
        return test::wait_until(done, 4s);
      },
      timeout);
}

// The caption buttons at zoom 1 lie in the last 138 px of the page's top 48 px: minimize, maximize
// (or restore) and close, 46 px each.
int minimize_x(int width) { return width - 115; }
int maximize_x(int width) { return width - 69; }

std::vector<nlohmann::json> lines_of(const fs::path& file) {
  std::vector<nlohmann::json> out;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    auto value = nlohmann::json::parse(line, nullptr, false);
    if (!value.is_discarded()) out.push_back(value);
  }
  return out;
}

class Desktop : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
    ASSERT_NE(::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "run under dbus-run-session";
    ASSERT_TRUE(fs::exists(OSTRAVINE_REAL_SERVER)) << "build server/ first";
    ASSERT_TRUE(fs::exists(fs::path(OSTRAVINE_WEB_DIST) / "index.html")) << "build web/ first";
    wm_ = start("/usr/bin/openbox", {"--sm-disable"}, app_.out() / "openbox.log");
    ASSERT_TRUE(wm_);
    ASSERT_TRUE(test::wait_until(
        [] { return run("xprop -root _NET_SUPPORTING_WM_CHECK").find("window id") != std::string::npos; },
        10s))
        << "the window manager did not come up";
    notifications_ = start(OSTRAVINE_FAKE_NOTIFICATIONS, {notified().string()},
                           app_.out() / "notifications.log");
    ASSERT_TRUE(notifications_);
    ASSERT_TRUE(test::wait_until([&] { return fs::exists(notified()); }, 10s))
        << "the notification service did not come up";
  }

  void TearDown() override {
    if (notifications_) notifications_->terminate();
    if (wm_) wm_->terminate();
  }

  fs::path notified() const { return app_.out() / "notifications.jsonl"; }

  AppDir app_;
  std::optional<ChildProcess> wm_;
  std::optional<ChildProcess> notifications_;
};

TEST_F(Desktop, ThePageDrivesTheWindowZoomLinksAndNotifications) {
  app_.install_server(FIXTURES / "workspace_server.cjs");
  app_.install_frontend(OSTRAVINE_WEB_DIST);
  app_.install_fake_default_handler();
  app_.env()["OSTRAVINE_REAL_SERVER"] = OSTRAVINE_REAL_SERVER;
  app_.env()["PATH"] = std::string(OSTRAVINE_TEST_AGENTS) + ":" + ::getenv("PATH");
  app_.env()["SCRIPTED_AGENT_DELAY_MS"] = "5";
  app_.env()["OSTRAVINE_ANTIGRAVITY_PATH"] = "/nonexistent/antigravity";
  // Screenshots for looking at by eye: OSTRAVINE_SCREENSHOT_DIR, in OSTRAVINE_SCREENSHOT_THEME.
  const char* shots = ::getenv("OSTRAVINE_SCREENSHOT_DIR");
  const char* theme_env = ::getenv("OSTRAVINE_SCREENSHOT_THEME");
  const std::string theme = theme_env && std::string(theme_env) == "light" ? "light" : "dark";
  app_.env()["FIXTURE_PREFS"] = nlohmann::json{{"notifications", true}, {"theme", theme}}.dump();
  app_.env()["FIXTURE_FIRST_MESSAGE"] = "Read the guide please";
  app_.env()["FIXTURE_LINK_PAGE"] = "links.html";
  ChildProcess shell = app_.launch();

  auto workspace = app_.wait_for_json("workspace.json", 40s);
  ASSERT_TRUE(workspace) << "the server did not come up";
  std::string window;
  ASSERT_TRUE(test::wait_until(
      [&] {
        std::istringstream ids(run("xdotool search --onlyvisible --name '^Ostravine$'"));
        ids >> window;
        return !window.empty();
      },
      20s));
  const Geometry normal = geometry(window);
  ASSERT_GT(normal.width, 800);

  // The page's maximize button maximizes the window (tried until the client is up).
  ASSERT_TRUE(click_until(window, [&] { return maximize_x(normal.width); }, 24,
                          [&] { return maximized(window); }, 45s))
      << "the page's maximize button never maximized the window";
  const Geometry large = geometry(window);
  EXPECT_GT(large.width, normal.width);
  // Restore, then minimize.
  ASSERT_TRUE(click_until(window, [&] { return maximize_x(large.width); }, 24,
                          [&] { return !maximized(window); }, 10s))
      << "restore did not act";
  ASSERT_TRUE(test::wait_until([&] { return geometry(window).width == normal.width; }, 5s));
  std::this_thread::sleep_for(1s);
  ASSERT_TRUE(click_until(window, [&] { return minimize_x(normal.width); }, 24,
                          [&] { return hidden(window); }, 10s))
      << "minimize did not act: " << wm_state(window)
      << run("import -window root " + quoted((app_.out() / "minimize-failed.png").string()));

  // Back in front, a press on empty space of the page's header drags the window.
  run("xdotool windowactivate --sync " + window);
  ASSERT_TRUE(test::wait_until([&] { return !hidden(window); }, 5s));
  std::this_thread::sleep_for(500ms);
  const Geometry before_drag = geometry(window);
  run("xdotool mousemove --window " + window + " " + std::to_string(normal.width / 2 + 200) +
      " 24 mousedown 1 sleep 0.3 mousemove_relative -- 40 30 sleep 0.3 mousemove_relative -- 40 30"
      " sleep 0.3 mouseup 1");
  EXPECT_TRUE(test::wait_until(
      [&] {
        const Geometry g = geometry(window);
        return g.x - before_drag.x >= 60 && g.y - before_drag.y >= 40;
      },
      5s))
      << "the header did not drag the window";
  std::this_thread::sleep_for(300ms);
  ASSERT_TRUE(click_until(window, [&] { return minimize_x(normal.width); }, 24,
                          [&] { return hidden(window); }, 10s));

  // In the background, a thread that asks for an approval raises a desktop notification.
  EXPECT_TRUE(lines_of(notified()).empty());
  auto sent = api(*workspace, "POST", "/api/turns",
                  {{"sessionId", (*workspace)["sessionId"]}, {"text", "[approval] run the tests"}});
  ASSERT_FALSE(sent.is_discarded() || sent.contains("fetchError")) << sent.dump();
  ASSERT_TRUE(test::wait_until([&] { return !lines_of(notified()).empty(); }, 15s))
      << "no notification was raised";
  const auto note = lines_of(notified()).front();
  EXPECT_EQ(note["summary"], "Muse is waiting on you");
  EXPECT_TRUE(std::regex_search(note["body"].get<std::string>(), std::regex(" wants to run something\\.$")))
      << note.dump();
  EXPECT_EQ(note["app"], "Ostravine");

  // Back in front, Ctrl+= zooms the webview: the page's caption buttons grow with it, so the point
  // that was the minimize button's (46 px from its right edge) now lies on the maximize button.
  run("xdotool windowactivate --sync " + window);
  ASSERT_TRUE(test::wait_until([&] { return !hidden(window); }, 5s));
  std::this_thread::sleep_for(500ms);
  run("xdotool key --clearmodifiers ctrl+equal");
  ASSERT_TRUE(test::wait_until(
      [&] {
        auto prefs = api(*workspace, "GET", "/api/preferences");
        return prefs.is_object() && prefs.contains("preferences") &&
               prefs["preferences"].value("zoom", 1.0) > 1.05;
      },
      10s))
      << "the zoom preference did not change";
  std::this_thread::sleep_for(500ms);
  click(window, normal.width - 97, 24);
  ASSERT_TRUE(test::wait_until([&] { return maximized(window); }, 5s))
      << "the webview did not zoom (the probe point did not hit the maximize button)";
  EXPECT_FALSE(hidden(window));
  std::this_thread::sleep_for(300ms);
  ASSERT_TRUE(click_until(window, [&] { return geometry(window).width - 97; }, 24,
                          [&] { return !maximized(window); }, 10s));
  run("xdotool key --clearmodifiers ctrl+0");

  // A plain click on a link to another origin goes to the system's handler and the page stays.
  // The shell's own navigation policy would only block this address (another port of the
  // loopback host): the page's link opener is what hands it on.
  const Geometry now = geometry(window);
  click(window, now.width - 30, now.height - 30);
  std::vector<std::string> opened;
  EXPECT_TRUE(test::wait_until(
      [&] {
        std::ifstream in(app_.out() / "opened.txt");
        opened.clear();
        for (std::string line; std::getline(in, line);) opened.push_back(line);
        return !opened.empty();
      },
      10s));
  EXPECT_EQ(opened, std::vector<std::string>{"http://127.0.0.1:9/elsewhere"});
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(click_until(window, [&] { return maximize_x(geometry(window).width); }, 24,
                          [&] { return maximized(window); }, 10s))
      << "the page did not stay after the link";

  if (shots) {
    click_until(window, [&] { return maximize_x(geometry(window).width); }, 24,
                [&] { return !maximized(window); }, 10s);
    std::this_thread::sleep_for(800ms);
    run("import -window root " + quoted((fs::path(shots) / ("window-" + theme + ".png")).string()));
    // The close button under the pointer, in its own colour.
    run("xdotool mousemove --window " + window + " " + std::to_string(geometry(window).width - 23) +
        " 24");
    std::this_thread::sleep_for(800ms);
    run("import -window " + window + " " +
        quoted((fs::path(shots) / ("window-" + theme + "-close-hover.png")).string()));
  }

  // SIGTERM closes the application as its window does: no server is left.
  const pid_t server_pid = (*workspace)["pid"];
  ASSERT_EQ(::kill(shell.pid(), SIGTERM), 0);
  EXPECT_TRUE(test::wait_until([&] { return test::process_ended(server_pid); }, 10s));
  ASSERT_TRUE(test::wait_until([&] { return shell.try_wait() == true; }, 15s));
  const std::optional<int> status = shell.wait();
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
}

}  // namespace
}  // namespace ostravine
