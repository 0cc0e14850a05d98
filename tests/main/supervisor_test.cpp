// The supervisor against small fixture servers (shell scripts in fixtures/, run by a real spawn
// with /bin/sh standing in for Node.js).
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "net.h"
#include "port.h"
#include "supervisor.h"
#include "temp_dir.h"

namespace ostravine {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const fs::path FIXTURES = OSTRAVINE_SHELL_FIXTURES;

std::vector<std::string> lines_of(const fs::path& p) {
  std::vector<std::string> out;
  std::istringstream in(read_file(p));
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

std::map<std::string, std::string> env_of(const fs::path& p) {
  std::map<std::string, std::string> out;
  for (const std::string& line : lines_of(p)) {
    auto eq = line.find('=');
    if (eq != std::string::npos) out[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return out;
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
  void add_server_guard(const ServerChild& child) override {
    EXPECT_EQ(child.slot, managed->slot);
    ++guards;
  }
};

// A fixture run: a scratch directory for what the fixture records, and a launch of `script`.
class SupervisorTest : public ::testing::Test {
 protected:
  TempDir dir;
  fs::path out = dir.path() / "out";
  EnvOverride fixture_out{"FIXTURE_OUT", out.string()};
  TestHost host;

  void SetUp() override { fs::create_directories(out); }

  ServerLaunch launch(const std::string& script) {
    ServerLaunch l;
    l.host = &host;
    l.node = "/bin/sh";
    l.server_script = FIXTURES / script;
    l.server_token = "0b9c2a4e-3f1d-4c6b-9a8e-7d5f4e3c2b1a";
    return l;
  }

  // The one recorded run of a fixture: its argument list (script first) and environment.
  std::pair<std::vector<std::string>, std::map<std::string, std::string>> recorded_run() {
    std::vector<std::string> pids = lines_of(out / "pids");
    EXPECT_EQ(pids.size(), 1u);
    if (pids.empty()) return {};
    return {lines_of(out / ("args." + pids[0])), env_of(out / ("env." + pids[0]))};
  }

  pid_t only_pid() {
    std::vector<std::string> pids = lines_of(out / "pids");
    EXPECT_EQ(pids.size(), 1u);
    return pids.empty() ? -1 : std::stoi(pids[0]);
  }
};

TEST_F(SupervisorTest, ReadyServerGivesItsAddressAndKeepsRunning) {
  auto result = spawn_server(launch("ready.sh"), 49823);
  ASSERT_TRUE(std::holds_alternative<SpawnedServer>(result));
  SpawnedServer& server = std::get<SpawnedServer>(result);
  EXPECT_EQ(server.address, "http://127.0.0.1:49823");
  EXPECT_EQ(server.child.pid(), only_pid());
  EXPECT_EQ(server.child.try_wait(), false);
  server.child.terminate();
  server.child.wait();
}

TEST_F(SupervisorTest, ArgumentListWithAndWithoutStaticAndDataDir) {
  const fs::path frontend = dir.path() / "frontend";
  const fs::path data = dir.path() / ".ostravine";
  const std::string script = (FIXTURES / "ready.sh").string();
  struct Case {
    bool frontend, data;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {false, false, {script, "--port", "5"}},
      {true, false, {script, "--port", "5", "--static", frontend.string()}},
      {false, true, {script, "--port", "5", "--data-dir", data.string()}},
      {true, true,
       {script, "--port", "5", "--static", frontend.string(), "--data-dir", data.string()}},
  };
  for (const Case& c : cases) {
    ServerLaunch l = launch("ready.sh");
    if (c.frontend) l.frontend = frontend;
    if (c.data) l.data_dir = data;
    EXPECT_EQ(server_arguments(l, 5), c.args);

    // The spawned server sees exactly that list.
    fs::remove_all(out);
    fs::create_directories(out);
    auto result = spawn_server(l, 5);
    ASSERT_TRUE(std::holds_alternative<SpawnedServer>(result));
    EXPECT_EQ(recorded_run().first, c.args);
    std::get<SpawnedServer>(result).child.terminate();
  }
  EXPECT_EQ(server_arguments(launch("ready.sh"), 0)[2], "0");
}

TEST_F(SupervisorTest, EnvironmentWithAndWithoutTheBroker) {
  // Values inherited from whoever started the shell are replaced, or removed without a broker.
  EnvOverride stale_token("OSTRAVINE_SERVER_TOKEN", "stale");
  EnvOverride stale_broker("OSTRAVINE_CREDENTIAL_BROKER", "127.0.0.1:1");
  EnvOverride stale_cred("OSTRAVINE_CREDENTIAL_TOKEN", "stale");
  EnvOverride inherited("OSTRAVINE_TEST_INHERITED", "kept");

  auto run = [&](const std::optional<BrokerInfo>& broker) {
    fs::remove_all(out);
    fs::create_directories(out);
    ServerLaunch l = launch("ready.sh");
    l.broker = broker;
    auto result = spawn_server(l, 7);
    EXPECT_TRUE(std::holds_alternative<SpawnedServer>(result));
    if (auto* s = std::get_if<SpawnedServer>(&result)) s->child.terminate();
    return recorded_run().second;
  };

  auto without = run(std::nullopt);
  EXPECT_EQ(without["OSTRAVINE_SERVER_TOKEN"], "0b9c2a4e-3f1d-4c6b-9a8e-7d5f4e3c2b1a");
  EXPECT_EQ(without.count("OSTRAVINE_CREDENTIAL_BROKER"), 0u);
  EXPECT_EQ(without.count("OSTRAVINE_CREDENTIAL_TOKEN"), 0u);
  EXPECT_EQ(without["OSTRAVINE_TEST_INHERITED"], "kept");

  auto with = run(BrokerInfo{"127.0.0.1:40123", "5e6f7a8b-9c0d-4e1f-8a2b-3c4d5e6f7a8b"});
  EXPECT_EQ(with["OSTRAVINE_SERVER_TOKEN"], "0b9c2a4e-3f1d-4c6b-9a8e-7d5f4e3c2b1a");
  EXPECT_EQ(with["OSTRAVINE_CREDENTIAL_BROKER"], "127.0.0.1:40123");
  EXPECT_EQ(with["OSTRAVINE_CREDENTIAL_TOKEN"], "5e6f7a8b-9c0d-4e1f-8a2b-3c4d5e6f7a8b");
  EXPECT_EQ(with["OSTRAVINE_TEST_INHERITED"], "kept");
}

TEST_F(SupervisorTest, ServerThatEndsAtOnceIsExitedWellBeforeTheWaitEnds) {
  auto start = Clock::now();
  auto result = spawn_server(launch("exits.sh"), 9);
  ASSERT_TRUE(std::holds_alternative<SpawnFailure>(result));
  EXPECT_EQ(std::get<SpawnFailure>(result), SpawnFailure::Exited);
  EXPECT_LT(Clock::now() - start, SERVER_READY_TIMEOUT);
}

TEST_F(SupervisorTest, ProgramThatCannotStartIsFatal) {
  ServerLaunch l = launch("ready.sh");
  l.node = (dir.path() / "no-such-node").string();
  auto result = spawn_server(l, 9);
  ASSERT_TRUE(std::holds_alternative<SpawnFailure>(result));
  EXPECT_EQ(std::get<SpawnFailure>(result), SpawnFailure::Fatal);
  l.node = "ostravine-no-such-program-on-path";
  result = spawn_server(l, 9);
  ASSERT_TRUE(std::holds_alternative<SpawnFailure>(result));
  EXPECT_EQ(std::get<SpawnFailure>(result), SpawnFailure::Fatal);
  EXPECT_FALSE(fs::exists(out / "pids"));
}

TEST_F(SupervisorTest, InvalidUtf8LineGivesNoAddressAndEndsTheWaitAtOnce) {
  auto start = Clock::now();
  auto result = spawn_server(launch("invalid_utf8.sh"), 11);
  ASSERT_TRUE(std::holds_alternative<SpawnFailure>(result));
  // Still running after the exit polls: terminated.
  EXPECT_EQ(std::get<SpawnFailure>(result), SpawnFailure::Fatal);
  EXPECT_LT(Clock::now() - start, SERVER_READY_TIMEOUT);
  EXPECT_TRUE(process_gone(only_pid()));
}

TEST_F(SupervisorTest, AddressWithoutLineFeedIsNotReady) {
  auto start = Clock::now();
  auto result = spawn_server(launch("no_line_feed.sh"), 12);
  ASSERT_TRUE(std::holds_alternative<SpawnFailure>(result));
  EXPECT_EQ(std::get<SpawnFailure>(result), SpawnFailure::Fatal);
  EXPECT_GE(Clock::now() - start, SERVER_READY_TIMEOUT + EXIT_POLLS * EXIT_POLL_INTERVAL);
  EXPECT_TRUE(process_gone(only_pid()));
}

TEST_F(SupervisorTest, ServerLogIsAppendedAcrossLaunches) {
  host.logs = dir.path() / "data" / "dev.ostravine.desktop" / "logs";
  for (int i = 0; i < 2; ++i) {
    auto result = spawn_server(launch("ready.sh"), 13);
    ASSERT_TRUE(std::holds_alternative<SpawnedServer>(result));
    std::get<SpawnedServer>(result).child.terminate();
  }
  std::vector<std::string> pids = lines_of(out / "pids");
  ASSERT_EQ(pids.size(), 2u);
  EXPECT_EQ(read_file(*host.logs / "server.log"),
            "stderr of server " + pids[0] + "\nstderr of server " + pids[1] + "\n");

  // Without a log directory the server still starts, its standard error discarded.
  host.logs = dir.path() / "file-in-the-way" / "logs";
  write_file(dir.path() / "file-in-the-way", "");
  auto result = spawn_server(launch("ready.sh"), 13);
  ASSERT_TRUE(std::holds_alternative<SpawnedServer>(result));
  std::get<SpawnedServer>(result).child.terminate();
}

// start_server as a whole: an application directory with a stand-in runtime beside the
// executable and the fixture as resources/server.cjs, and a profile of its own.
class StartServerTest : public SupervisorTest {
 protected:
  fs::path app = dir.path() / "app";
  fs::path profile = dir.path() / "profile";
  EnvOverride user_profile{"USERPROFILE", profile.string()};

  void SetUp() override {
    SupervisorTest::SetUp();
    fs::create_directories(app / "resources");
    fs::create_directories(profile);
    fs::copy_file(FIXTURES / "fake_node.sh", app / "ostravine-node");
    host.exe = app / "ostravine";
    host.resources = app;
    host.logs = dir.path() / "logs";
  }

  void use_server(const std::string& fixture) {
    std::string text = read_file(FIXTURES / fixture);
    // The fixture sources record.sh from its own directory.
    fs::copy_file(FIXTURES / "record.sh", app / "resources" / "record.sh");
    write_file(app / "resources" / "server.cjs", text);
  }

  fs::path data_dir() const { return profile / ".ostravine"; }
};

TEST_F(StartServerTest, ReadyServerIsStoredWithItsGuardAndStopped) {
  use_server("ready.sh");
  fs::create_directories(app / "resources" / "frontend");
  auto result = start_server(host, "tok", BrokerInfo{"127.0.0.1:1", "cred"});
  ASSERT_TRUE(std::holds_alternative<std::string>(result));
  EXPECT_TRUE(std::get<std::string>(result).starts_with("http://127.0.0.1:"));
  EXPECT_EQ(host.guards, 1);
  EXPECT_EQ(lines_of(out / "node-program"), std::vector<std::string>{(app / "ostravine-node").string()});

  auto [args, env] = recorded_run();
  ASSERT_EQ(args.size(), 7u);
  EXPECT_EQ(args[0], (app / "resources" / "server.cjs").string());
  EXPECT_EQ(args[3], "--static");
  EXPECT_EQ(args[4], (app / "resources" / "frontend").string());
  EXPECT_EQ(args[5], "--data-dir");
  EXPECT_EQ(args[6], data_dir().string());
  EXPECT_TRUE(fs::is_directory(data_dir()));

  pid_t pid = only_pid();
  {
    std::lock_guard lock(host.managed->slot->mutex);
    ASSERT_TRUE(host.managed->slot->child);
    EXPECT_EQ(host.managed->slot->child->pid(), pid);
  }
  stop_server(*host.managed->slot);
  EXPECT_FALSE(host.managed->slot->child);
  EXPECT_TRUE(process_gone(pid));
  // The second road finds the slot empty.
  stop_server(*host.managed->slot);
}

TEST_F(StartServerTest, ServerThatExitsIsRetriedOnceOnAFreshRememberedPort) {
  use_server("exits_first.sh");
  auto result = start_server(host, "tok", std::nullopt);
  ASSERT_TRUE(std::holds_alternative<std::string>(result));
  std::vector<std::string> ports = lines_of(out / "ports");
  ASSERT_EQ(ports.size(), 2u);
  EXPECT_EQ(std::get<std::string>(result), "http://127.0.0.1:" + ports[1]);
  EXPECT_EQ(read_file(data_dir() / "server-port"), ports[1]);
  EXPECT_NE(ports[1], "0");
  stop_server(*host.managed->slot);
}

TEST_F(StartServerTest, ServerThatEndsEveryTimeCouldNotStart) {
  use_server("exits.sh");
  auto result = start_server(host, "tok", std::nullopt);
  ASSERT_TRUE(std::holds_alternative<ServerStartError>(result));
  EXPECT_EQ(std::get<ServerStartError>(result), ServerStartError::CouldNotStart);
  EXPECT_EQ(lines_of(out / "ports").size(), 2u);  // never a third attempt
  EXPECT_EQ(host.guards, 0);
}

TEST_F(StartServerTest, SilentServerIsFatalAfterTheWaitAndNotRetried) {
  use_server("silent.sh");
  auto start = Clock::now();
  auto result = start_server(host, "tok", std::nullopt);
  auto elapsed = Clock::now() - start;
  ASSERT_TRUE(std::holds_alternative<ServerStartError>(result));
  EXPECT_EQ(std::get<ServerStartError>(result), ServerStartError::CouldNotStart);
  EXPECT_GE(elapsed, SERVER_READY_TIMEOUT + EXIT_POLLS * EXIT_POLL_INTERVAL);
  EXPECT_LT(elapsed, std::chrono::seconds(40));
  EXPECT_TRUE(process_gone(only_pid()));
  EXPECT_EQ(host.guards, 0);
  std::lock_guard lock(host.managed->slot->mutex);
  EXPECT_FALSE(host.managed->slot->child);
}

TEST_F(StartServerTest, StopDuringTheStartEndsTheStartingServerAndStartsNoOther) {
  use_server("silent.sh");
  std::optional<std::variant<std::string, ServerStartError>> result;
  auto start = Clock::now();
  std::thread server_thread([&] { result = start_server(host, "tok", std::nullopt); });
  ASSERT_TRUE([&] {
    for (int i = 0; i < 200 && !fs::exists(out / "pids"); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return fs::exists(out / "pids");
  }());
  stop_server(*host.managed->slot);  // window "main" destroyed while the server is silent
  server_thread.join();
  ASSERT_TRUE(result);
  EXPECT_EQ(std::get<ServerStartError>(*result), ServerStartError::CouldNotStart);
  EXPECT_LT(Clock::now() - start, SERVER_READY_TIMEOUT);
  EXPECT_TRUE(process_gone(only_pid()));  // and no second attempt was made
  EXPECT_EQ(host.guards, 0);
}

TEST_F(StartServerTest, NodeLookupAndMissingFiles) {
  use_server("ready.sh");
  fs::path bin = dir.path() / "bin";
  fs::create_directories(bin);
  EnvOverride path("PATH", bin.string());

  // The runtime beside the executable fails --version and there is no node on the path.
  write_file(app / "ostravine-node", "#!/bin/sh\nexit 3\n");
  fs::permissions(app / "ostravine-node", fs::perms::owner_all);
  auto result = start_server(host, "tok", std::nullopt);
  ASSERT_TRUE(std::holds_alternative<ServerStartError>(result));
  EXPECT_EQ(std::get<ServerStartError>(result), ServerStartError::NeedsNode);

  // No runtime beside the executable, a working node first on the path: spawned as the bare
  // name. (The fixture needs the usual tools from the rest of the path.)
  fs::remove(app / "ostravine-node");
  EnvOverride full_path("PATH", bin.string() + ":/usr/bin:/bin");
  fs::copy_file(FIXTURES / "fake_node.sh", bin / "node");
  result = start_server(host, "tok", std::nullopt);
  ASSERT_TRUE(std::holds_alternative<std::string>(result));
  // (The operating system's search resolved the bare name to the file on the path.)
  EXPECT_EQ(lines_of(out / "node-program"), std::vector<std::string>{(bin / "node").string()});
  stop_server(*host.managed->slot);

  // No server.cjs, or no resource directory at all.
  host.managed = ServerChild{};
  fs::remove(app / "resources" / "server.cjs");
  result = start_server(host, "tok", std::nullopt);
  EXPECT_EQ(std::get<ServerStartError>(result), ServerStartError::MissingFiles);
  host.resources.reset();
  result = start_server(host, "tok", std::nullopt);
  EXPECT_EQ(std::get<ServerStartError>(result), ServerStartError::MissingFiles);
}

TEST_F(StartServerTest, WithoutProfileNoDataDirAndNoPortFile) {
  use_server("ready.sh");
  EnvOverride no_profile("USERPROFILE", std::nullopt);
  EnvOverride no_home("HOME", std::nullopt);
  auto result = start_server(host, "tok", std::nullopt);
  ASSERT_TRUE(std::holds_alternative<std::string>(result));
  auto [args, env] = recorded_run();
  EXPECT_EQ(args.size(), 3u);  // script, --port, port
  stop_server(*host.managed->slot);
}

TEST(ServerSlot, StopAndStoreRules) {
  ServerChild managed;
  stop_server(*managed.slot);  // an empty slot: nothing happens
  EXPECT_FALSE(managed.slot->child);

  // A server stored after the window went away is ended rather than kept.
  auto child = spawn_process("/bin/sh", {"-c", "exec sleep 300"}, {}, {});
  ASSERT_TRUE(child);
  pid_t pid = child->pid();
  store_server_child(*managed.slot, std::move(*child));
  EXPECT_FALSE(managed.slot->child);
  EXPECT_TRUE(process_gone(pid));

  // A server that has already ended is terminated again without harm.
  ServerChild fresh;
  auto ended = spawn_process("/bin/sh", {"-c", "exit 0"}, {}, {});
  ASSERT_TRUE(ended);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  store_server_child(*fresh.slot, std::move(*ended));
  stop_server(*fresh.slot);
  EXPECT_FALSE(fresh.slot->child);
}

TEST(NodeWorks, ExitCodeAndVersionDecide) {
  EXPECT_TRUE(node_works((FIXTURES / "fake_node.sh").string()));
  EXPECT_FALSE(node_works("/bin/false"));
  EXPECT_FALSE(node_works("/bin/true"));  // ends with 0 but names no version
  EXPECT_FALSE(node_works("ostravine-no-such-program-on-path"));
  // A Node.js too old for the server counts as none.
  for (const auto& [version, works] : std::vector<std::pair<const char*, bool>>{
           {"v22.13.0", true}, {"v22.12.0", false}, {"v20.20.2", false}}) {
    ::setenv("FIXTURE_NODE_VERSION", version, 1);
    EXPECT_EQ(node_works((FIXTURES / "fake_node.sh").string()), works) << version;
  }
  ::unsetenv("FIXTURE_NODE_VERSION");
}

TEST(NodeWorks, VersionRule) {
  struct Case {
    const char* output;
    bool supported;
  };
  for (const Case& c : std::vector<Case>{
           {"v22.13.0", true},
           {"v22.13.0\n", true},
           {"v22.13.0\r\n", true},
           {"v22.22.1", true},
           {"v23.0.0", true},
           {"v24.24.0", true},
           {"v100.0.0", true},
           {"v25.0.0-nightly20260101abcdef", true},
           {"v22.12.0", false},  // node:sqlite still behind a flag
           {"v22.0.0", false},
           {"v21.99.99", false},
           {"v20.20.2", false},
           {"v18.19.1", false},
           {"v9.13.0", false},
           {"22.13.0", false},
           {"v22.13", false},
           {"v22", false},
           {"v22.x.0", false},
           {"v22.13.0 extra", false},
           {"", false},
           {"Usage: node [options]", false},
       }) {
    EXPECT_EQ(node_version_supported(c.output), c.supported) << c.output;
  }
}

}  // namespace
}  // namespace ostravine
