// Child processes of the shell: creation with the local server's stream contract, the
// non-blocking end test, termination and release.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ostravine {

#ifdef _WIN32
// Child processes get no console window.
inline constexpr unsigned long CREATE_NO_WINDOW_FLAG = 0x08000000;

// An open file, pipe end or process of the platform: a HANDLE.
using NativeFile = void*;
using ProcessRef = void*;
inline const NativeFile NO_FILE = nullptr;
inline const ProcessRef NO_PROCESS = nullptr;
#else
using NativeFile = int;
using ProcessRef = pid_t;
inline constexpr NativeFile NO_FILE = -1;
inline constexpr ProcessRef NO_PROCESS = -1;
#endif

// One child process of the shell. Releasing it (destruction) neither waits for it nor ends it;
// a child that has not been waited for is reaped in the background once it ends.
class ChildProcess {
 public:
#ifdef _WIN32
  ChildProcess(ProcessRef handle, unsigned long pid) : handle_(handle), pid_(pid) {}
  ChildProcess(ChildProcess&& other) noexcept
      : handle_(std::exchange(other.handle_, NO_PROCESS)), pid_(std::exchange(other.pid_, 0)) {}
  unsigned long pid() const { return pid_; }
  // The process handle, owned by this object; valid while it lives.
  ProcessRef ref() const { return handle_; }
#else
  explicit ChildProcess(pid_t pid) : pid_(pid) {}
  ChildProcess(ChildProcess&& other) noexcept
      : pid_(std::exchange(other.pid_, -1)), reaped_(other.reaped_) {}
  pid_t pid() const { return pid_; }
  ProcessRef ref() const { return pid_; }
#endif
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess() { release(); }

  // Whether it has ended, without waiting and without collecting its exit status (the process id
  // stays this process's until wait() or release); none when that cannot be told.
  std::optional<bool> try_wait();
  // Ends it at once (the forced termination of the platform); errors are ignored.
  void terminate();
  // Waits for it to end and gives its wait status (on Windows its exit code); none when
  // waiting fails.
  std::optional<int> wait();

 private:
  void release();
#ifdef _WIN32
  ProcessRef handle_ = NO_PROCESS;
  unsigned long pid_ = 0;
#else
  pid_t pid_ = -1;
  bool reaped_ = false;
#endif
};

// Ends the process at once (forced termination); for a process that a starter still holds.
void kill_process(ProcessRef process);

// Whether a wait status is a normal exit with code 0.
bool exited_with_zero(int status);

// Where a child's standard output and error go: a file the child gets a copy of, or nothing
// (discarded).
struct SpawnStreams {
  NativeFile stdout_fd = NO_FILE;  // NO_FILE: discarded
  NativeFile stderr_fd = NO_FILE;  // NO_FILE: discarded
};

// The two ends of an anonymous pipe, neither inherited by child processes unless handed to one.
struct PipeEnds {
  NativeFile read = NO_FILE;
  NativeFile write = NO_FILE;
};
std::optional<PipeEnds> make_pipe();
// Opens `path` for appending, creating it when missing (on Windows shared for reading, writing
// and deletion); NO_FILE on failure.
NativeFile open_for_append(const std::filesystem::path& path);
// Reads up to `size` bytes: the count, 0 at the end, -1 on an error.
long read_some(NativeFile file, char* buffer, std::size_t size);
void close_file(NativeFile file);

// A variable set for the child over the inherited environment, or removed from it (no value).
struct EnvChange {
  std::string name;
  std::optional<std::string> value;
};

// Creates a process running `program` (searched on PATH when it has no '/') with `args` after the
// program name, the shell's environment with `env` applied, the working directory and standard
// input inherited. None when it cannot be created.
std::optional<ChildProcess> spawn_process(const std::string& program,
                                          const std::vector<std::string>& args,
                                          const std::vector<EnvChange>& env,
                                          const SpawnStreams& streams);

// The oldest Node.js the local server runs on: 22.13, the first release of 22 with node:sqlite
// available without a flag. What the Node.js page asks for ("Node.js 22 or newer").
inline constexpr int NODE_MIN_MAJOR = 22;
inline constexpr int NODE_MIN_MINOR = 13;

// Whether what `node --version` printed ("v22.13.0", with or without a line end) names a release
// the local server runs on. Anything else (an older release, no version at all) does not.
bool node_version_supported(std::string_view version_output);

// Runs `program --version` and waits for it, with no time-out: true when it started, ended with
// exit code 0 and printed a supported version. A Node.js that is too old counts as none, so that
// the user is told to install a newer one instead of seeing the server fail to start.
bool node_works(const std::string& program);

}  // namespace ostravine
