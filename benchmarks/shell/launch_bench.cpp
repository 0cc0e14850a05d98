// Launch benchmark (run by hand, not a test): the time from starting the executable to the
// server's page having loaded in window "main", against the time a bare WebKitGTK window takes to
// load the same page from the same fixture server that is already running. Prints medians and
// their ratios. Without a display it runs itself under xvfb-run.
//
//   build/cmake/benchmarks/shell/shell_launch_bench [rounds]
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "harness/app_harness.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using ostravine::ChildProcess;
using ostravine::EnvChange;
using ostravine::test::AppDir;

namespace {

// Waits for out/<name>, checking every millisecond; the time it appeared, or none.
std::optional<Clock::time_point> wait_for(const AppDir& dir, const std::string& name,
                                          std::chrono::seconds timeout) {
  auto end = Clock::now() + timeout;
  while (Clock::now() < end) {
    if (dir.exists(name)) return Clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return std::nullopt;
}

std::vector<EnvChange> env_of(AppDir& dir) {
  std::vector<EnvChange> env;
  for (const auto& [name, value] : dir.env()) env.push_back({name, value});
  return env;
}

void end(ChildProcess& child) {
  child.terminate();
  child.wait();
}

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv("DISPLAY") == nullptr) {
    std::printf("shell_launch_bench: no display; running under xvfb-run\n");
    std::fflush(stdout);
    std::vector<char*> args{const_cast<char*>("xvfb-run"), const_cast<char*>("-a"),
                            const_cast<char*>("-s"), const_cast<char*>("-screen 0 1600x1000x24")};
    for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
    args.push_back(nullptr);
    execvp("xvfb-run", args.data());
    std::perror("xvfb-run");
    return 1;
  }
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  const fs::path fixture = fs::path(OSTRAVINE_SHELL_FIXTURES) / "page_server.cjs";

  std::vector<double> shell_ms, bare_ms, server_ms;
  for (int round = 0; round < rounds; ++round) {
    // Ostravine: launch to the server's page loaded (the page reports its load event).
    {
      AppDir app;
      app.install_server(fixture);
      app.env()["FIXTURE_MODE"] = "plain";
      auto start = Clock::now();
      ChildProcess shell = app.launch();
      auto loaded = wait_for(app, "loaded.json", std::chrono::seconds(60));
      if (!loaded) {
        std::fprintf(stderr, "round %d: the server's page never loaded in Ostravine\n", round);
        end(shell);
        return 1;
      }
      shell_ms.push_back(ms(*loaded - start));
      ostravine::test::close_window_named("Ostravine");
      if (!ostravine::test::wait_until([&] { return shell.try_wait() == true; },
                                       std::chrono::seconds(10))) {
        end(shell);
      }
    }
    // The same fixture started on its own, then a bare window loading its page.
    {
      AppDir bare;
      bare.env()["FIXTURE_MODE"] = "plain";
      std::vector<EnvChange> env = env_of(bare);
      auto server_start = Clock::now();
      auto server = ostravine::spawn_process(OSTRAVINE_TEST_NODE,
                                             {fixture.string(), "--port", "0"}, env, {});
      auto server_json = bare.wait_for_json("server.json", std::chrono::seconds(30));
      if (!server || !server_json) {
        std::fprintf(stderr, "round %d: the fixture server did not start\n", round);
        return 1;
      }
      server_ms.push_back(ms(Clock::now() - server_start));
      std::string url = "http://127.0.0.1:" + std::to_string(int((*server_json)["port"])) + "/";
      auto start = Clock::now();
      auto window = ostravine::spawn_process(OSTRAVINE_BARE_WEBVIEW, {url}, env, {});
      auto loaded = window ? wait_for(bare, "loaded.json", std::chrono::seconds(60)) : std::nullopt;
      if (!loaded) {
        std::fprintf(stderr, "round %d: the bare window never loaded the page\n", round);
        return 1;
      }
      bare_ms.push_back(ms(*loaded - start));
      end(*window);
      end(*server);
    }
  }

  double shell = median(shell_ms), bare = median(bare_ms), server = median(server_ms);
  std::printf("rounds: %d (medians)\n", rounds);
  std::printf("ostravine, launch to the server's page loaded:      %8.1f ms\n", shell);
  std::printf("bare WebKitGTK window, launch to the page loaded:   %8.1f ms\n", bare);
  std::printf("fixture server alone, start to listening:           %8.1f ms\n", server);
  std::printf("ratio ostravine / bare window:                      %8.2f\n", shell / bare);
  std::printf("ratio ostravine / (bare window + server start):     %8.2f\n",
              shell / (bare + server));
  return 0;
}
