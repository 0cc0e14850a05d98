// The local-server supervisor: finding Node.js and the server bundle, choosing the port,
// spawning the server, waiting for its readiness line, and the one retry.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "process.h"
#include "server_child.h"

namespace ostravine {

inline constexpr std::chrono::seconds SERVER_READY_TIMEOUT{25};
inline constexpr int EXIT_POLLS = 20;
inline constexpr std::chrono::milliseconds EXIT_POLL_INTERVAL{50};
inline constexpr std::size_t READER_BUFFER_SIZE = 8192;
inline constexpr std::string_view SERVER_LOG_FILE = "server.log";

// The credential broker as the server is told of it.
struct BrokerInfo {
  std::string broker_addr;  // "127.0.0.1:<port>"
  std::string credential_token;
};

enum class ServerStartError : std::uint8_t { NeedsNode = 0, MissingFiles = 1, CouldNotStart = 2 };
enum class SpawnFailure : std::uint8_t { Exited = 0, Fatal = 1 };

// What the supervisor needs from the application.
class LaunchHost {
 public:
  virtual ~LaunchHost() = default;
  virtual std::optional<std::filesystem::path> executable_path() = 0;
  // The application's resource directory; none when the framework cannot tell it.
  virtual std::optional<std::filesystem::path> resource_dir() = 0;
  // The application's log directory; none when the framework cannot tell it.
  virtual std::optional<std::filesystem::path> log_dir() = 0;
  // The managed ServerChild; none when it is not registered.
  virtual std::optional<ServerChild> server_child() = 0;
  // Registers a ServerGuard for `child` in the framework's resource table.
  virtual void add_server_guard(const ServerChild& child) = 0;
};

struct ServerLaunch {
  LaunchHost* host = nullptr;
  std::string node;  // a path, or the bare name "node"
  std::filesystem::path server_script;
  std::optional<std::filesystem::path> frontend;
  std::optional<std::filesystem::path> data_dir;
  std::string server_token;
  std::optional<BrokerInfo> broker;
};

struct SpawnedServer {
  ChildProcess child;
  std::string address;
};

// The server's arguments after the program: the script, "--port" and the port, then "--static"
// and the client's directory, then "--data-dir" and the data directory, each pair only when
// there is one.
std::vector<std::string> server_arguments(const ServerLaunch& launch, std::uint16_t port);

// The variables set over the inherited environment: the server token, and the broker's address
// and token when the broker runs. Without a broker both broker variables are removed, so that a
// value inherited from whoever started the shell never reaches the server.
std::vector<EnvChange> server_environment(const ServerLaunch& launch);

// The address in the server's first line of output: "http://" followed by the text after the
// first "http://" up to a second one (if any), trimmed. None when the line holds no "http://".
std::optional<std::string> extract_server_address(std::string_view line);

// Reads the first line (up to and including the first line feed, or to the end of the output)
// from `fd` with an 8 KiB buffer; none on a read error or when the line is not valid UTF-8.
// Closes `fd`.
std::optional<std::string> read_first_line(NativeFile fd);

// Starts one server process on `port` and waits for its readiness line.
std::variant<SpawnedServer, SpawnFailure> spawn_server(const ServerLaunch& launch,
                                                       std::uint16_t port);

// The whole launch: Node.js, resources, data directory, port, spawn with its one retry, and on
// success the child stored in ServerChild with its guard registered. The server's address, or
// why it did not come up.
std::variant<std::string, ServerStartError> start_server(LaunchHost& host,
                                                         const std::string& server_token,
                                                         const std::optional<BrokerInfo>& broker);

}  // namespace ostravine
