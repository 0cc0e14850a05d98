#include "supervisor.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "paths.h"
#include "port.h"
#include "text.h"

namespace ostravine {

namespace fs = std::filesystem;

namespace {

// One text message from the reader thread to the waiting spawn_server. The reader's end going
// away closes it, so the waiting side learns at once that no line will come.
class ReadyLineChannel {
 public:
  void send(std::string line) {
    std::lock_guard lock(mutex_);
    if (!line_) line_ = std::move(line);
    cv_.notify_all();
  }
  void close_sender() {
    std::lock_guard lock(mutex_);
    sender_closed_ = true;
    cv_.notify_all();
  }
  // The line, or none when the time ran out or the sender closed without one.
  std::optional<std::string> receive(std::chrono::steady_clock::duration timeout) {
    std::unique_lock lock(mutex_);
    cv_.wait_for(lock, timeout, [&] { return line_.has_value() || sender_closed_; });
    return std::move(line_);
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::optional<std::string> line_;
  bool sender_closed_ = false;
};

void server_ready_reader(std::shared_ptr<ReadyLineChannel> channel, NativeFile fd) {
  std::optional<std::string> line = read_first_line(fd);
  if (line) channel->send(std::move(*line));
  channel->close_sender();
}

// server.log in the log directory, opened for appending; NO_FILE when it cannot be had.
NativeFile open_server_log(LaunchHost* host) {
  if (host == nullptr) return NO_FILE;
  std::optional<fs::path> dir = host->log_dir();
  if (!dir) return NO_FILE;
  fs::path logs = strip_verbatim_prefix(*dir);
  std::error_code ec;
  fs::create_directories(logs, ec);
  if (ec) return NO_FILE;
  return open_for_append(logs / SERVER_LOG_FILE);
}

struct Fd {
  NativeFile fd = NO_FILE;
  ~Fd() { reset(); }
  void reset() {
    if (fd != NO_FILE) close_file(fd);
    fd = NO_FILE;
  }
};

}  // namespace

std::vector<std::string> server_arguments(const ServerLaunch& launch, std::uint16_t port) {
  std::vector<std::string> args{launch.server_script.string(), "--port", std::to_string(port)};
  if (launch.frontend) {
    args.emplace_back("--static");
    args.push_back(launch.frontend->string());
  }
  if (launch.data_dir) {
    args.emplace_back("--data-dir");
    args.push_back(launch.data_dir->string());
  }
  return args;
}

std::vector<EnvChange> server_environment(const ServerLaunch& launch) {
  std::vector<EnvChange> env{{"OSTRAVINE_SERVER_TOKEN", launch.server_token}};
  if (launch.broker) {
    env.push_back({"OSTRAVINE_CREDENTIAL_BROKER", launch.broker->broker_addr});
    env.push_back({"OSTRAVINE_CREDENTIAL_TOKEN", launch.broker->credential_token});
  } else {
    env.push_back({"OSTRAVINE_CREDENTIAL_BROKER", std::nullopt});
    env.push_back({"OSTRAVINE_CREDENTIAL_TOKEN", std::nullopt});
  }
  return env;
}

std::optional<std::string> extract_server_address(std::string_view line) {
  static constexpr std::string_view marker = "http://";
  std::size_t first = line.find(marker);
  if (first == std::string_view::npos) return std::nullopt;
  std::string_view rest = line.substr(first + marker.size());
  std::size_t second = rest.find(marker);
  if (second != std::string_view::npos) rest = rest.substr(0, second);
  return std::string(marker) + std::string(trim_unicode_whitespace(rest));
}

std::optional<std::string> read_first_line(NativeFile fd) {
  std::string line;
  char buffer[READER_BUFFER_SIZE];
  bool failed = false;
  for (;;) {
    long n = read_some(fd, buffer, sizeof buffer);
    if (n < 0) {
      failed = true;
      break;
    }
    if (n == 0) break;
    std::string_view chunk(buffer, static_cast<std::size_t>(n));
    std::size_t lf = chunk.find('\n');
    if (lf != std::string_view::npos) {
      line.append(chunk.substr(0, lf + 1));
      break;
    }
    line.append(chunk);
  }
  close_file(fd);
  if (failed || !is_valid_utf8(line)) return std::nullopt;
  return line;
}

std::variant<SpawnedServer, SpawnFailure> spawn_server(const ServerLaunch& launch,
                                                       std::uint16_t port) {
  std::vector<std::string> args = server_arguments(launch, port);
  std::vector<EnvChange> env = server_environment(launch);
  // The shell is going away (window "main" was destroyed): no server is started any more.
  std::optional<ServerChild> managed = launch.host ? launch.host->server_child() : std::nullopt;
  if (managed && is_stopped(*managed->slot)) return SpawnFailure::Fatal;

  Fd log{open_server_log(launch.host)};
  std::optional<PipeEnds> pipe = make_pipe();
  if (!pipe) return SpawnFailure::Fatal;
  Fd read_end{pipe->read};
  Fd write_end{pipe->write};

  std::optional<ChildProcess> child =
      spawn_process(launch.node, args, env, SpawnStreams{write_end.fd, log.fd});
  // Only the child keeps the write end and the log file.
  write_end.reset();
  log.reset();
  if (!child) return SpawnFailure::Fatal;
  if (managed && !mark_starting(*managed->slot, *child)) {
    child->terminate();
    child->wait();
    return SpawnFailure::Fatal;
  }

  auto channel = std::make_shared<ReadyLineChannel>();
  try {
    std::thread(server_ready_reader, channel, read_end.fd).detach();
    read_end.fd = NO_FILE;  // the reader owns it now
  } catch (const std::system_error&) {
    // No reader: the wait below sees no line.
  }

  std::optional<std::string> line = channel->receive(SERVER_READY_TIMEOUT);
  channel.reset();
  if (line) {
    if (std::optional<std::string> address = extract_server_address(*line)) {
      // Handed on: from here the slot holds it as the server, or a stop ends it on storing.
      if (managed) clear_starting(*managed->slot);
      return SpawnedServer{std::move(*child), std::move(*address)};
    }
  }

  SpawnFailure kind = SpawnFailure::Fatal;
  for (int i = 0; i < EXIT_POLLS; ++i) {
    if (child->try_wait() == true) {
      kind = SpawnFailure::Exited;
      break;
    }
    std::this_thread::sleep_for(EXIT_POLL_INTERVAL);
  }
  // Forgotten before it is waited for, so that a stop never signals a reused process id.
  if (managed) clear_starting(*managed->slot);
  child->terminate();
  child->wait();
  return kind;
}

std::variant<std::string, ServerStartError> start_server(LaunchHost& host,
                                                         const std::string& server_token,
                                                         const std::optional<BrokerInfo>& broker) {
  // Node.js: the runtime beside the executable, else `node` on the search path.
  std::optional<std::string> node;
  if (std::optional<fs::path> exe = host.executable_path(); exe && exe->has_parent_path()) {
    fs::path candidate = exe->parent_path() / NODE_RUNTIME_NAME;
    std::error_code ec;
    if (fs::is_regular_file(candidate, ec)) {
      candidate = strip_verbatim_prefix(candidate);
      if (node_works(candidate.string())) node = candidate.string();
    }
  }
  if (!node && node_works("node")) node = "node";
  if (!node) return ServerStartError::NeedsNode;

  std::optional<fs::path> resources = host.resource_dir();
  if (!resources) return ServerStartError::MissingFiles;
  std::optional<fs::path> script = find_resource(*resources, "server.cjs");
  if (!script) return ServerStartError::MissingFiles;

  ServerLaunch launch{&host,
                      *node,
                      *script,
                      find_resource(*resources, "frontend"),
                      prepare_data_dir(),
                      server_token,
                      broker};

  std::variant<SpawnedServer, SpawnFailure> result =
      spawn_server(launch, choose_server_port(launch.data_dir));
  if (std::holds_alternative<SpawnFailure>(result)) {
    if (std::get<SpawnFailure>(result) == SpawnFailure::Fatal) {
      return ServerStartError::CouldNotStart;
    }
    result = spawn_server(launch, pick_free_port(launch.data_dir));
    if (std::holds_alternative<SpawnFailure>(result)) return ServerStartError::CouldNotStart;
  }

  SpawnedServer& server = std::get<SpawnedServer>(result);
  if (std::optional<ServerChild> managed = host.server_child()) {
    store_server_child(*managed->slot, std::move(server.child));
    host.add_server_guard(*managed);
  }
  return std::move(server.address);
}

}  // namespace ostravine
