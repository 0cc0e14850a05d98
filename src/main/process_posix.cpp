#include "process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

extern char** environ;

namespace ostravine {

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    release();
    pid_ = std::exchange(other.pid_, -1);
    reaped_ = other.reaped_;
  }
  return *this;
}

std::optional<bool> ChildProcess::try_wait() {
  if (pid_ < 0) return std::nullopt;
  if (reaped_) return true;
  siginfo_t info{};
  if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
    return std::nullopt;
  }
  return info.si_pid == pid_;
}

void ChildProcess::terminate() {
  if (pid_ > 0 && !reaped_) (void)::kill(pid_, SIGKILL);
}

std::optional<int> ChildProcess::wait() {
  if (pid_ < 0 || reaped_) return std::nullopt;
  int status = 0;
  pid_t r;
  while ((r = ::waitpid(pid_, &status, 0)) < 0 && errno == EINTR) {
  }
  reaped_ = true;
  if (r != pid_) return std::nullopt;
  return status;
}

void ChildProcess::release() {
  if (pid_ > 0 && !reaped_) {
    // The handle goes; the exit status is collected whenever the process ends, so that it leaves
    // no zombie behind.
    pid_t pid = pid_;
    std::thread([pid] {
      int status = 0;
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  }
  pid_ = -1;
  reaped_ = false;
}

namespace {

std::vector<std::string> child_environment(const std::vector<EnvChange>& changes) {
  std::vector<std::string> env;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    std::string_view entry(*e);
    bool replaced = false;
    for (const EnvChange& change : changes) {
      if (entry.size() > change.name.size() && entry.starts_with(change.name) &&
          entry[change.name.size()] == '=') {
        replaced = true;
        break;
      }
    }
    if (!replaced) env.emplace_back(entry);
  }
  for (const EnvChange& change : changes) {
    if (change.value) env.push_back(change.name + "=" + *change.value);
  }
  return env;
}

}  // namespace

std::optional<ChildProcess> spawn_process(const std::string& program,
                                          const std::vector<std::string>& args,
                                          const std::vector<EnvChange>& env,
                                          const SpawnStreams& streams) {
  std::vector<std::string> argv_text;
  argv_text.reserve(args.size() + 1);
  argv_text.push_back(program);
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);

  std::vector<std::string> env_text = child_environment(env);
  std::vector<char*> envp;
  for (std::string& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return std::nullopt;
  struct Destroy {
    posix_spawn_file_actions_t* a;
    ~Destroy() { posix_spawn_file_actions_destroy(a); }
  } destroy{&actions};

  bool ok = true;
  auto route = [&](int fd, int target) {
    if (fd >= 0) {
      ok = ok && posix_spawn_file_actions_adddup2(&actions, fd, target) == 0;
    } else {
      ok = ok && posix_spawn_file_actions_addopen(&actions, target, "/dev/null", O_WRONLY, 0) == 0;
    }
  };
  route(streams.stdout_fd, STDOUT_FILENO);
  route(streams.stderr_fd, STDERR_FILENO);
  if (!ok) return std::nullopt;

  // The child starts with default signal handling whatever the shell's libraries changed.
  posix_spawnattr_t attr;
  if (posix_spawnattr_init(&attr) != 0) return std::nullopt;
  struct DestroyAttr {
    posix_spawnattr_t* a;
    ~DestroyAttr() { posix_spawnattr_destroy(a); }
  } destroy_attr{&attr};
  sigset_t no_signals, default_signals;
  sigemptyset(&no_signals);
  sigemptyset(&default_signals);
  sigaddset(&default_signals, SIGPIPE);
  sigaddset(&default_signals, SIGCHLD);
  posix_spawnattr_setsigmask(&attr, &no_signals);
  posix_spawnattr_setsigdefault(&attr, &default_signals);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t pid = -1;
  int rc = program.find('/') == std::string::npos
               ? posix_spawnp(&pid, program.c_str(), &actions, &attr, argv.data(), envp.data())
               : posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), envp.data());
  if (rc != 0) return std::nullopt;
  return ChildProcess(pid);
}

void kill_process(ProcessRef process) {
  if (process > 0) (void)::kill(process, SIGKILL);
}

bool exited_with_zero(int status) { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }

std::optional<PipeEnds> make_pipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
  return PipeEnds{fds[0], fds[1]};
}

NativeFile open_for_append(const std::filesystem::path& path) {
  return ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
}

long read_some(NativeFile file, char* buffer, std::size_t size) {
  for (;;) {
    ssize_t n = ::read(file, buffer, size);
    if (n < 0 && errno == EINTR) continue;
    return static_cast<long>(n);
  }
}

void close_file(NativeFile file) {
  if (file >= 0) ::close(file);
}

}  // namespace ostravine
