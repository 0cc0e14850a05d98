// The Windows forms of the shell core, run under Wine: path rules, the data and log directories,
// tokens, ports, and the supervisor against a fixture program started in place of Node.js.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "net.h"
#include "paths.h"
#include "port.h"
#include "server_child.h"
#include "supervisor.h"
#include "token.h"

namespace ostravine {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

fs::path fixture_exe() { return fs::path(OSTRAVINE_FIXTURE_SERVER); }

std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> lines_of(const fs::path& p) {
  std::vector<std::string> out;
  std::istringstream in(read_text(p));
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// A scratch directory with a space in its name, removed afterwards.
struct TempDir {
  fs::path path;
  TempDir() {
    path = fs::temp_directory_path() / ("ostravine test " + new_uuid_v4());
    fs::create_directories(path);
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

// Sets (or removes) a variable for the life of the object.
struct EnvOverride {
  std::wstring name;
  std::optional<std::wstring> old;
  EnvOverride(const wchar_t* n, const std::optional<std::wstring>& value) : name(n) {
    if (const wchar_t* v = _wgetenv(n)) old = v;
    set(value);
  }
  ~EnvOverride() { set(old); }
  void set(const std::optional<std::wstring>& value) {
    _wputenv_s(name.c_str(), value ? value->c_str() : L"");
    SetEnvironmentVariableW(name.c_str(), value ? value->c_str() : nullptr);
  }
};

bool process_running(unsigned long pid) {
  HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, pid);
  if (h == nullptr) return false;
  bool running = WaitForSingleObject(h, 0) == WAIT_TIMEOUT;
  CloseHandle(h);
  return running;
}

bool ends_within(unsigned long pid, std::chrono::milliseconds limit) {
  auto until = Clock::now() + limit;
  while (Clock::now() < until) {
    if (!process_running(pid)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return !process_running(pid);
}

TEST(WindowsPaths, VerbatimPrefixesAreDroppedOnlyAtTheStart) {
  struct Case {
    const wchar_t* in;
    const wchar_t* out;
  };
  for (const Case& c : {
           Case{LR"(\\?\C:\Users\a\app\ostravine-node.exe)", LR"(C:\Users\a\app\ostravine-node.exe)"},
           Case{LR"(\\?\UNC\server\share\app\server.cjs)", LR"(\\server\share\app\server.cjs)"},
           Case{LR"(C:\plain\path)", LR"(C:\plain\path)"},
           Case{LR"(\\server\share\x)", LR"(\\server\share\x)"},
           Case{LR"(D:\a\\?\C:\b)", LR"(D:\a\\?\C:\b)"},
           Case{LR"(\\?\D:\名前\データ)", LR"(D:\名前\データ)"},
       }) {
    EXPECT_EQ(strip_verbatim_prefix(fs::path(c.in)).native(), std::wstring(c.out)) << fs::path(c.in).string();
  }
}

TEST(WindowsPaths, DataDirectoryUnderUserProfileOnly) {
  TempDir dir;
  {
    EnvOverride profile(L"USERPROFILE", dir.path.native());
    EnvOverride home(L"HOME", std::nullopt);
    std::optional<fs::path> data = prepare_data_dir();
    ASSERT_TRUE(data);
    EXPECT_EQ(*data, dir.path / ".ostravine");
    EXPECT_TRUE(fs::is_directory(*data));
  }
  {
    EnvOverride profile(L"USERPROFILE", std::nullopt);
    EnvOverride home(L"HOME", dir.path.native());
    EXPECT_FALSE(prepare_data_dir());
  }
}

TEST(WindowsPaths, LogDirectoryAndExecutable) {
  std::optional<fs::path> logs = app_log_dir();
  std::optional<fs::path> local = local_app_data_dir();
  ASSERT_TRUE(logs && local);
  EXPECT_EQ(*logs, *local / "dev.ostravine.desktop" / "logs");
  std::optional<fs::path> exe = current_executable();
  ASSERT_TRUE(exe);
  EXPECT_EQ(exe->filename(), "shell_tests.exe");
  EXPECT_TRUE(fs::is_regular_file(*exe));
}

TEST(WindowsTokens, RandomUuidVersion4FromTheSystem) {
  const std::regex form("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  std::string a = new_uuid_v4(), b = new_uuid_v4();
  EXPECT_TRUE(std::regex_match(a, form)) << a;
  EXPECT_TRUE(std::regex_match(b, form)) << b;
  EXPECT_NE(a, b);
}

TEST(WindowsPorts, AHeldPortIsNotFreeAndTheRememberedPortIsUsed) {
  std::optional<TcpListener> held = TcpListener::bind_loopback(0);
  ASSERT_TRUE(held);
  std::uint16_t port = *held->local_port();
  EXPECT_FALSE(test_bind(port));
  std::optional<std::string> address = held->local_address();
  ASSERT_TRUE(address);
  EXPECT_EQ(*address, "127.0.0.1:" + std::to_string(port));

  TempDir dir;
  std::uint16_t fresh = pick_free_port(dir.path);
  ASSERT_NE(fresh, 0);
  EXPECT_EQ(read_text(dir.path / "server-port"), std::to_string(fresh));
  EXPECT_EQ(choose_server_port(dir.path), fresh);
  held.reset();
  std::ofstream(dir.path / "server-port", std::ios::binary) << port;
  EXPECT_EQ(choose_server_port(dir.path), port);
}

class TestHost : public LaunchHost {
 public:
  std::optional<fs::path> exe, resources, logs;
  std::optional<ServerChild> managed = ServerChild{};
  int guards = 0;
  std::optional<fs::path> executable_path() override { return exe; }
  std::optional<fs::path> resource_dir() override { return resources; }
  std::optional<fs::path> log_dir() override { return logs; }
  std::optional<ServerChild> server_child() override { return managed; }
  void add_server_guard(const ServerChild&) override { ++guards; }
};

class WindowsSupervisor : public ::testing::Test {
 protected:
  TempDir dir;
  fs::path out = dir.path / "out";
  TestHost host;
  std::optional<EnvOverride> fixture_out;

  void SetUp() override {
    fs::create_directories(out);
    fixture_out.emplace(L"FIXTURE_OUT", out.native());
    host.logs = dir.path / "local app data" / "dev.ostravine.desktop" / "logs";
  }

  ServerLaunch launch(const char* mode) {
    ServerLaunch l;
    l.host = &host;
    l.node = fixture_exe().string();
    l.server_script = mode;
    l.server_token = "0b9c2a4e-3f1d-4c6b-9a8e-7d5f4e3c2b1a";
    return l;
  }

  std::vector<unsigned long> pids() {
    std::vector<unsigned long> out_pids;
    for (const std::string& line : lines_of(out / "pids.txt")) out_pids.push_back(std::stoul(line));
    return out_pids;
  }
};

TEST_F(WindowsSupervisor, ReadyServerGivesItsAddressKeepsRunningAndAppendsItsErrorsToTheLog) {
  for (int run = 1; run <= 2; ++run) {
    auto result = spawn_server(launch("ready"), 41001);
    ASSERT_TRUE(std::holds_alternative<SpawnedServer>(result));
    SpawnedServer& server = std::get<SpawnedServer>(result);
    EXPECT_EQ(server.address, "http://127.0.0.1:41001");
    EXPECT_EQ(server.child.try_wait(), false);
    EXPECT_EQ(pids().size(), static_cast<std::size_t>(run));
    server.child.terminate();
    EXPECT_TRUE(server.child.wait().has_value());
  }
  // Both runs' standard error, in order, in server.log in the log directory that was created.
  std::vector<std::string> log = lines_of(*host.logs / "server.log");
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0], "fixture on port 41001\r");
  EXPECT_EQ(log[1], "fixture on port 41001\r");
}

TEST_F(WindowsSupervisor, ArgumentsWithSpacesAndTheEnvironmentReachTheServer) {
  EnvOverride inherited(L"OSTRAVINE_TEST_INHERITED", L"kept");
  EnvOverride stale(L"OSTRAVINE_CREDENTIAL_BROKER", L"127.0.0.1:1");
  ServerLaunch l = launch("record");
  l.frontend = dir.path / "front end" / "dist";
  l.data_dir = dir.path / R"(data "dir")";
  auto result = spawn_server(l, 41002);
  ASSERT_TRUE(std::holds_alternative<SpawnedServer>(result));
  std::get<SpawnedServer>(result).child.terminate();
  std::vector<std::string> run = lines_of(out / "run.txt");
  std::vector<std::string> expected = {
      "arg=record",
      "arg=--port",
      "arg=41002",
      "arg=--static",
      "arg=" + (dir.path / "front end" / "dist").string(),
      "arg=--data-dir",
      "arg=" + (dir.path / R"(data "dir")").string(),
      "OSTRAVINE_SERVER_TOKEN=0b9c2a4e-3f1d-4c6b-9a8e-7d5f4e3c2b1a",
      "OSTRAVINE_CREDENTIAL_BROKER unset",
      "OSTRAVINE_CREDENTIAL_TOKEN unset",
      "OSTRAVINE_TEST_INHERITED=kept",
  };
  EXPECT_EQ(run, expected);

  l.broker = BrokerInfo{"127.0.0.1:5555", "c7e1b6a2-9d3f-4e8a-b5c4-1f2e3d4c5b6a"};
  fs::remove(out / "run.txt");
  result = spawn_server(l, 41003);
  ASSERT_TRUE(std::holds_alternative<SpawnedServer>(result));
  std::get<SpawnedServer>(result).child.terminate();
  run = lines_of(out / "run.txt");
  ASSERT_EQ(run.size(), expected.size());
  EXPECT_EQ(run[8], "OSTRAVINE_CREDENTIAL_BROKER=127.0.0.1:5555");
  EXPECT_EQ(run[9], "OSTRAVINE_CREDENTIAL_TOKEN=c7e1b6a2-9d3f-4e8a-b5c4-1f2e3d4c5b6a");
}

TEST_F(WindowsSupervisor, ServerThatEndsAtOnceIsExitedLongBeforeTheWaitEnds) {
  auto start = Clock::now();
  auto result = spawn_server(launch("exits"), 41004);
  ASSERT_TRUE(std::holds_alternative<SpawnFailure>(result));
  EXPECT_EQ(std::get<SpawnFailure>(result), SpawnFailure::Exited);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
}

TEST_F(WindowsSupervisor, FirstLineWithoutAnAddressIsFatalAndTheServerIsKilled) {
  auto result = spawn_server(launch("no-address"), 41005);
  ASSERT_TRUE(std::holds_alternative<SpawnFailure>(result));
  EXPECT_EQ(std::get<SpawnFailure>(result), SpawnFailure::Fatal);
  ASSERT_EQ(pids().size(), 1u);
  EXPECT_TRUE(ends_within(pids()[0], std::chrono::seconds(5)));
}

TEST_F(WindowsSupervisor, SilentServerIsKilledAtTheReadinessLimit) {
  auto start = Clock::now();
  auto result = spawn_server(launch("silent"), 41006);
  auto waited = Clock::now() - start;
  ASSERT_TRUE(std::holds_alternative<SpawnFailure>(result));
  EXPECT_EQ(std::get<SpawnFailure>(result), SpawnFailure::Fatal);
  EXPECT_GE(waited, SERVER_READY_TIMEOUT);
  ASSERT_EQ(pids().size(), 1u);
  EXPECT_TRUE(ends_within(pids()[0], std::chrono::seconds(5)));
}

TEST_F(WindowsSupervisor, StartRetriesOnceOnAFreshPortAndTheStopEndsTheServer) {
  // The fixture stands beside a pretend executable as the shipped runtime, with the bundle.
  fs::path app = dir.path / "app";
  fs::create_directories(app / "resources");
  fs::copy_file(fixture_exe(), app / "ostravine-node.exe");
  std::ofstream(app / "resources" / "server.cjs") << "";
  host.exe = app / "ostravine.exe";
  host.resources = app;
  fs::path profile = dir.path / "profile";
  fs::create_directories(profile);
  EnvOverride user(L"USERPROFILE", profile.native());
  EnvOverride mode(L"FIXTURE_MODE", L"exits-first");

  auto result = start_server(host, "0b9c2a4e-3f1d-4c6b-9a8e-7d5f4e3c2b1a", std::nullopt);
  ASSERT_TRUE(std::holds_alternative<std::string>(result));
  std::vector<std::string> ports = lines_of(out / "ports.txt");
  ASSERT_EQ(ports.size(), 2u);
  EXPECT_NE(ports[0], ports[1]);
  EXPECT_EQ(std::get<std::string>(result), "http://127.0.0.1:" + ports[1]);
  // The second port came from the system and is remembered for the next launch.
  EXPECT_EQ(read_text(profile / ".ostravine" / "server-port"), ports[1]);
  EXPECT_EQ(host.guards, 1);

  // The running server is in the slot; the stop takes it out and ends it.
  std::vector<unsigned long> started = pids();
  ASSERT_EQ(started.size(), 2u);
  EXPECT_TRUE(process_running(started[1]));
  stop_server(*host.managed->slot);
  EXPECT_TRUE(ends_within(started[1], std::chrono::seconds(5)));
  EXPECT_FALSE(host.managed->slot->child.has_value());
}

TEST_F(WindowsSupervisor, RuntimeBesideTheExecutableIsFoundAndCheckedByItsVersion) {
  fs::path app = dir.path / "app";
  fs::create_directories(app / "resources");
  std::ofstream(app / "resources" / "server.cjs") << "";
  host.exe = app / "ostravine.exe";
  host.resources = app;
  EnvOverride path(L"PATH", (dir.path / "empty").native());
  EnvOverride profile(L"USERPROFILE", std::nullopt);

  // No runtime beside it and none on the search path.
  auto none = start_server(host, "t", std::nullopt);
  ASSERT_TRUE(std::holds_alternative<ServerStartError>(none));
  EXPECT_EQ(std::get<ServerStartError>(none), ServerStartError::NeedsNode);

  // A runtime whose "--version" fails counts as none.
  fs::copy_file(fixture_exe(), app / "ostravine-node.exe");
  {
    EnvOverride fails(L"FIXTURE_VERSION_FAILS", L"1");
    EXPECT_FALSE(node_works((app / "ostravine-node.exe").string()));
    auto failed = start_server(host, "t", std::nullopt);
    EXPECT_EQ(std::get<ServerStartError>(failed), ServerStartError::NeedsNode);
  }

  // A working one is used: the bundle's path is its first argument, which the fixture does not
  // know as a mode, so the server ends at once, is retried once, and could not start.
  EXPECT_TRUE(node_works((app / "ostravine-node.exe").string()));
  auto ran = start_server(host, "t", std::nullopt);
  EXPECT_EQ(std::get<ServerStartError>(ran), ServerStartError::CouldNotStart);
  EXPECT_EQ(pids().size(), 2u);

  // Without the bundle: missing files.
  fs::remove(app / "resources" / "server.cjs");
  auto missing = start_server(host, "t", std::nullopt);
  EXPECT_EQ(std::get<ServerStartError>(missing), ServerStartError::MissingFiles);
}

}  // namespace
}  // namespace ostravine
