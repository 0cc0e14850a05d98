// End-to-end harness: assembles a temporary application directory around the real executable
// and runs it under the display the test runs in (tests are started with xvfb-run).
//
//   ostravine::test::AppDir app;                       // temporary directory
//   app.install_server(".../fixtures/page_server.cjs"); // resources/server.cjs
//   auto run = app.launch();                            // starts <dir>/ostravine
//   auto report = app.wait_for_json("report.json", std::chrono::seconds(30));
//   ostravine::test::close_window_named("Ostravine");  // the user's close button
//
// Layout of the directory:
//   ostravine, ostravine-node (unless without_node()), resources/server.cjs,
//   resources/frontend/ (when given), home/ (HOME and USERPROFILE; the data directory is
//   home/.ostravine), data/ (XDG_DATA_HOME; the log directory is
//   data/dev.ostravine.desktop/logs), out/ (FIXTURE_OUT, where fixture servers write).
#pragma once

#include <chrono>
#include <functional>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "process.h"

namespace ostravine::test {

class AppDir {
 public:
  // `executable` defaults to the ostravine built with the tests.
  explicit AppDir(std::filesystem::path executable = OSTRAVINE_TEST_EXECUTABLE);
  ~AppDir();
  AppDir(const AppDir&) = delete;
  AppDir& operator=(const AppDir&) = delete;

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path out() const { return root_ / "out"; }
  std::filesystem::path home() const { return root_ / "home"; }
  std::filesystem::path data_dir() const { return home() / ".ostravine"; }
  std::filesystem::path log_dir() const { return root_ / "data" / "dev.ostravine.desktop" / "logs"; }

  // Copies `script` to resources/server.cjs.
  void install_server(const std::filesystem::path& script);
  // Copies a directory to resources/frontend.
  void install_frontend(const std::filesystem::path& dir);
  // Removes ostravine-node from the directory.
  void without_node();
  // Makes a recording program the system's default handler for http, https, mailto and tel
  // addresses: every address handed to it is appended as a line to out/opened.txt.
  void install_fake_default_handler();

  // Environment of the launched program: the process's own with the directories above, the
  // settings WebKitGTK needs under Xvfb as root, and `extra` (a missing value removes a name).
  std::map<std::string, std::optional<std::string>>& env() { return env_; }

  // Starts the executable. Its standard output and error go to out/app.log.
  ChildProcess launch();

  // Waits until out/<name> exists and holds JSON; none on time-out.
  std::optional<nlohmann::json> wait_for_json(const std::string& name,
                                              std::chrono::milliseconds timeout) const;
  bool exists(const std::string& name) const;

 private:
  std::filesystem::path root_;
  std::map<std::string, std::optional<std::string>> env_;
};

// Sends WM_DELETE_WINDOW to every top-level window whose title is `title` on $DISPLAY, as a
// window manager does for the close button. False when none was found.
bool close_window_named(const std::string& title);
// Whether a top-level window with that title is mapped on $DISPLAY.
bool window_exists(const std::string& title);

// The text in single quotes for /bin/sh.
std::string quoted(const std::string& text);
// Runs a command through /bin/sh and gives its standard output (bytes as they come).
std::string run(const std::string& command);
// Starts a program with its standard output and error appended to `log`.
std::optional<ChildProcess> start(const std::string& program, const std::vector<std::string>& args,
                                  const std::filesystem::path& log);

// Saves a screenshot of the whole display (ImageMagick's import).
bool screenshot(const std::filesystem::path& png);

// Whether the process has ended (gone, or a zombie awaiting its parent).
bool process_ended(pid_t pid);
// The children of `parent` that have ended but were never collected (zombies).
std::vector<pid_t> zombie_children(pid_t parent);
// Polls `done` every 20 ms until it holds or `timeout` passes.
bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout);

}  // namespace ostravine::test
