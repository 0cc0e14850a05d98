// Child processes of the shell: creation with the local server's stream contract, the
// non-blocking end test, termination and release.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ostravine {

#ifdef _WIN32
// Child processes get no console window.
inline constexpr unsigned long CREATE_NO_WINDOW_FLAG = 0x08000000;
#endif

// One child process of the shell. Releasing it (destruction) neither waits for it nor ends it;
// a child that has not been waited for is reaped in the background once it ends.
class ChildProcess {
 public:
  explicit ChildProcess(pid_t pid) : pid_(pid) {}
  ChildProcess(ChildProcess&& other) noexcept
      : pid_(std::exchange(other.pid_, -1)), reaped_(other.reaped_) {}
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess() { release(); }

  pid_t pid() const { return pid_; }
  // Whether it has ended, without waiting and without collecting its exit status (the process id
  // stays this process's until wait() or release); none when that cannot be told.
  std::optional<bool> try_wait();
  // Ends it at once (the forced termination of the platform); errors are ignored.
  void terminate();
  // Waits for it to end and gives its wait status; none when waiting fails.
  std::optional<int> wait();

 private:
  void release();
  pid_t pid_ = -1;
  bool reaped_ = false;
};

// Where a child's standard error goes: a file descriptor that the child gets a copy of, or
// nothing (discarded).
struct SpawnStreams {
  int stdout_fd = -1;  // -1: discarded
  int stderr_fd = -1;  // -1: discarded
};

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

// Runs `program --version` with its output discarded and waits for it, with no time-out: true
// when it started and ended with exit code 0. The output is not read; no version is checked.
bool node_works(const std::string& program);

}  // namespace ostravine
