// The real executable under Xvfb with a window manager, on each way its local server can fail to
// come up: the window shows the built-in page of that failure with its native decorations on, and
// stays there. The page is told by its text as drawn: one dark heading line above a grey
// paragraph whose line count differs between the three pages (the starting page has one grey
// line and no heading).
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "harness/app_harness.h"

namespace ostravine {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::AppDir;
using test::quoted;
using test::run;

const fs::path FIXTURES = OSTRAVINE_SHELL_FIXTURES;

// The lines of text drawn in a window's client area: dark ones (a heading in the text colour)
// and grey ones (the paragraph, or the starting page's words), each a run of rows.
struct TextLines {
  int dark = 0;
  int grey = 0;
  std::string pixels;  // the raw image, to tell whether anything changed
  bool operator==(const TextLines&) const = default;
};

// The window's client area, cut from the whole screen (a capture of the window alone comes out
// black for the webview's GL drawing).
std::string client_area_ppm(const std::string& window) {
  const std::string info = run("xwininfo -id " + window);
  std::smatch x, y, w, h;
  if (!std::regex_search(info, x, std::regex(R"(Absolute upper-left X: +(-?\d+))")) ||
      !std::regex_search(info, y, std::regex(R"(Absolute upper-left Y: +(-?\d+))")) ||
      !std::regex_search(info, w, std::regex(R"(Width: (\d+))")) ||
      !std::regex_search(info, h, std::regex(R"(Height: (\d+))"))) {
    return {};
  }
  return run("import -window root -crop " + w[1].str() + "x" + h[1].str() + "+" + x[1].str() +
             "+" + y[1].str() + " -depth 8 ppm:-");
}

std::optional<TextLines> text_lines(const std::string& window) {
  const std::string ppm = client_area_ppm(window);
  // "P6\n<width> <height>\n255\n" then RGB bytes.
  std::istringstream header(ppm);
  std::string magic;
  int width = 0, height = 0, max = 0;
  if (!(header >> magic >> width >> height >> max) || magic != "P6" || max != 255) return {};
  const std::size_t start = static_cast<std::size_t>(header.tellg()) + 1;
  if (ppm.size() < start + static_cast<std::size_t>(width) * height * 3) return {};
  TextLines lines;
  lines.pixels = ppm.substr(start);
  // A run of rows holding text is one line (a gap of a row or two, between a letter's top and
  // its body, does not end it): dark when any of its rows has a dark pixel (the heading's grey
  // edges belong to it), else grey.
  int blank_rows = 0;
  bool in_line = false, line_dark = false;
  for (int y = 0; y <= height; ++y) {
    bool dark = false, grey = false;
    for (int x = 0; y < height && x < width; ++x) {
      const auto* p = reinterpret_cast<const unsigned char*>(ppm.data() + start) +
                      (static_cast<std::size_t>(y) * width + x) * 3;
      const int lo = std::min({p[0], p[1], p[2]}), hi = std::max({p[0], p[1], p[2]});
      if (hi < 60) {
        dark = true;
      } else if (hi < 230 && hi - lo < 16) {
        grey = true;
      }
    }
    if (dark || grey) {
      in_line = true;
      line_dark = line_dark || dark;
      blank_rows = 0;
    } else if (in_line && (++blank_rows >= 3 || y == height)) {
      ++(line_dark ? lines.dark : lines.grey);
      in_line = line_dark = false;
    }
  }
  return lines;
}

class ErrorPages : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
    wm_ = test::start("/usr/bin/openbox", {"--sm-disable"}, wm_log_);
    ASSERT_TRUE(wm_);
    ASSERT_TRUE(test::wait_until(
        [] { return run("xprop -root _NET_SUPPORTING_WM_CHECK").find("window id") != std::string::npos; },
        10s))
        << "the window manager did not come up";
  }
  void TearDown() override {
    if (wm_) wm_->terminate();
    if (wm_) wm_->wait();
    std::error_code ec;
    fs::remove(wm_log_, ec);
  }

  // Launches the app, waits for a page with a heading, checks the decorations, and checks that
  // the window still shows the same pixels a while later. The lines of the page.
  TextLines error_page(AppDir& app, std::chrono::seconds within) {
    ChildProcess shell = app.launch();
    std::string window;
    EXPECT_TRUE(test::wait_until(
        [&] {
          std::istringstream ids(run("xdotool search --onlyvisible --name '^Ostravine$'"));
          ids >> window;
          return !window.empty();
        },
        20s))
        << "no window";
    std::optional<TextLines> shown;
    const bool heading = !window.empty() && test::wait_until(
        [&] {
          shown = text_lines(window);
          return shown && shown->dark > 0 && shown->grey > 0;
        },
        within);
    EXPECT_TRUE(heading) << "no error page: "
                         << run("import -window root " +
                                quoted((app.out() / "no-error-page.png").string()));
    TextLines lines = shown.value_or(TextLines{});
    if (heading) {
      // Native decorations: the window asks for them, and the window manager framed it.
      const std::string hints = run("xprop -id " + window + " _MOTIF_WM_HINTS _NET_FRAME_EXTENTS");
      std::smatch m;
      EXPECT_TRUE(std::regex_search(hints, m, std::regex(R"(_MOTIF_WM_HINTS\S* = 0x\w+, 0x\w+, (0x\w+))")) &&
                  (std::stoul(m[1], nullptr, 16) & 1) == 1)
          << hints;
      EXPECT_TRUE(std::regex_search(hints, m, std::regex(R"(_NET_FRAME_EXTENTS\S* = \d+, \d+, (\d+))")) &&
                  std::stoi(m[1]) > 0)
          << hints;
      // Nothing navigates further.
      std::this_thread::sleep_for(3s);
      EXPECT_EQ(text_lines(window), shown) << "the window moved on from the error page";
    }
    close(shell);
    return lines;
  }

  // Closes the application as the window manager's close button would (the window is reparented
  // into the manager's frame, so the harness's top-level search does not find it): SIGTERM,
  // which the shell handles as closing its window.
  static void close(ChildProcess& shell) {
    EXPECT_EQ(::kill(shell.pid(), SIGTERM), 0);
    EXPECT_TRUE(test::wait_until([&] { return shell.try_wait() == true; }, 15s));
    shell.wait();
    // The window is gone before the next case looks for one.
    EXPECT_TRUE(test::wait_until(
        [] { return run("xdotool search --onlyvisible --name '^Ostravine$'").empty(); }, 10s));
  }

  fs::path wm_log_ = fs::temp_directory_path() / ("ostravine-error-pages-wm-" +
                                                  std::to_string(::getpid()) + ".log");
  std::optional<ChildProcess> wm_;
};

TEST_F(ErrorPages, EachFailureShowsItsPageWithDecorationsAndStaysThere) {
  // The starting page, for comparison: grey words and no heading.
  TextLines starting;
  {
    AppDir app;
    app.install_server(FIXTURES / "page_server.cjs");
    app.env()["FIXTURE_READY_DELAY_MS"] = "60000";
    ChildProcess shell = app.launch();
    std::string window;
    ASSERT_TRUE(test::wait_until(
        [&] {
          std::istringstream ids(run("xdotool search --onlyvisible --name '^Ostravine$'"));
          ids >> window;
          auto lines = window.empty() ? std::nullopt : text_lines(window);
          if (lines && lines->grey > 0 && lines->dark == 0) starting = *lines;
          return starting.grey > 0;
        },
        20s));
    EXPECT_EQ(starting.dark, 0);
    EXPECT_EQ(starting.grey, 1);
    close(shell);
  }

  // NeedsNode: no runtime beside the executable, and on the search path either none or one too
  // old for the server.
  std::vector<TextLines> needs_node;
  for (const char* path_node : {"", "v20.20.2"}) {
    SCOPED_TRACE(std::string("node on the search path: ") + (*path_node ? path_node : "none"));
    AppDir app;
    app.install_server(FIXTURES / "page_server.cjs");
    app.without_node();
    const fs::path bin = app.root() / "bin";
    fs::create_directories(bin);
    if (*path_node) {
      std::ofstream(bin / "node") << "#!/bin/sh\necho " << path_node << "\n";
      fs::permissions(bin / "node", fs::perms::owner_all);
    }
    app.env()["PATH"] = bin.string();
    needs_node.push_back(error_page(app, 20s));
    EXPECT_FALSE(app.exists("server.json")) << "a server was started";
  }
  EXPECT_EQ(needs_node[0], needs_node[1]);

  // MissingFiles: no server.cjs.
  AppDir missing_app;
  const TextLines missing = error_page(missing_app, 20s);

  // CouldNotStart: a server that never prints its line; after the readiness wait it is ended.
  AppDir silent_app;
  {
    std::ofstream(silent_app.root() / "resources" / "server.cjs")
        << "require('node:fs').writeFileSync(process.env.FIXTURE_OUT + '/server.json',"
           " JSON.stringify({pid: process.pid}));\nsetInterval(() => {}, 1000);\n";
  }
  const TextLines could_not_start = error_page(silent_app, 45s);
  auto server = silent_app.wait_for_json("server.json", 0s);
  ASSERT_TRUE(server);
  EXPECT_TRUE(test::process_ended((*server)["pid"]));

  // Three different pages, each a heading and its own paragraph; the starting page is none.
  for (const TextLines* page : std::vector<const TextLines*>{&needs_node[0], &missing, &could_not_start}) {
    EXPECT_EQ(page->dark, 1);
    EXPECT_GE(page->grey, 1);
  }
  EXPECT_GT(needs_node[0].grey, could_not_start.grey);
  EXPECT_GT(could_not_start.grey, missing.grey);
}

}  // namespace
}  // namespace ostravine
