#include "app_harness.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

namespace ostravine::test {

namespace fs = std::filesystem;

AppDir::AppDir(fs::path executable) {
  std::string templ = (fs::temp_directory_path() / "ostravine-app-XXXXXX").string();
  if (::mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  root_ = templ;
  for (const char* sub : {"resources", "home", "data", "out"}) fs::create_directories(root_ / sub);
  fs::copy_file(executable, root_ / "ostravine");
  fs::copy_file(OSTRAVINE_TEST_NODE, root_ / "ostravine-node");

  env_["HOME"] = home().string();
  env_["USERPROFILE"] = home().string();
  env_["XDG_DATA_HOME"] = (root_ / "data").string();
  env_["XDG_CONFIG_HOME"] = (root_ / "data" / "config").string();
  env_["XDG_CACHE_HOME"] = (root_ / "data" / "cache").string();
  env_["FIXTURE_OUT"] = out().string();
  // WebKitGTK in a virtual X display, as root, without a GPU.
  env_["GDK_BACKEND"] = "x11";
  env_["WEBKIT_DISABLE_COMPOSITING_MODE"] = "1";
  env_["LIBGL_ALWAYS_SOFTWARE"] = "1";
  env_["WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS"] = "1";
  env_["NO_AT_BRIDGE"] = "1";
}

AppDir::~AppDir() {
  if (::getenv("OSTRAVINE_KEEP_TEST_APP") == nullptr) {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
}

void AppDir::install_server(const fs::path& script) {
  fs::copy_file(script, root_ / "resources" / "server.cjs", fs::copy_options::overwrite_existing);
}

void AppDir::install_frontend(const fs::path& dir) {
  fs::copy(dir, root_ / "resources" / "frontend", fs::copy_options::recursive);
}

void AppDir::without_node() { fs::remove(root_ / "ostravine-node"); }

void AppDir::install_fake_default_handler() {
  fs::path handler = root_ / "fake-default-handler";
  {
    std::ofstream script(handler);
    script << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << (out() / "opened.txt").string() << "'\n";
  }
  fs::permissions(handler, fs::perms::owner_all);
  fs::create_directories(root_ / "data" / "applications");
  {
    std::ofstream desktop(root_ / "data" / "applications" / "ostravine-test-handler.desktop");
    desktop << "[Desktop Entry]\nType=Application\nName=Test handler\nExec=" << handler.string()
            << " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;"
               "x-scheme-handler/mailto;x-scheme-handler/tel;\nNoDisplay=true\n";
  }
  fs::create_directories(root_ / "data" / "config");
  std::ofstream mimeapps(root_ / "data" / "config" / "mimeapps.list");
  mimeapps << "[Default Applications]\n";
  for (const char* scheme : {"http", "https", "mailto", "tel"}) {
    mimeapps << "x-scheme-handler/" << scheme << "=ostravine-test-handler.desktop\n";
  }
}

ChildProcess AppDir::launch() {
  std::vector<EnvChange> changes;
  for (const auto& [name, value] : env_) changes.push_back({name, value});
  int log = ::open((out() / "app.log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  std::optional<ChildProcess> child =
      spawn_process((root_ / "ostravine").string(), {}, changes, SpawnStreams{log, log});
  if (log >= 0) ::close(log);
  if (!child) throw std::runtime_error("could not start the executable");
  return std::move(*child);
}

bool AppDir::exists(const std::string& name) const { return fs::exists(out() / name); }

std::optional<nlohmann::json> AppDir::wait_for_json(const std::string& name,
                                                    std::chrono::milliseconds timeout) const {
  std::optional<nlohmann::json> value;
  wait_until(
      [&] {
        std::ifstream in(out() / name);
        if (!in) return false;
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        value = nlohmann::json::parse(text, nullptr, false);
        if (value->is_discarded()) value.reset();
        return value.has_value();
      },
      timeout);
  return value;
}

bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

namespace {

std::string window_title(Display* display, Window w) {
  Atom net_wm_name = XInternAtom(display, "_NET_WM_NAME", False);
  Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  std::string title;
  if (XGetWindowProperty(display, w, net_wm_name, 0, 1024, False, utf8, &type, &format, &count,
                         &after, &data) == Success &&
      data != nullptr) {
    title.assign(reinterpret_cast<char*>(data), count);
  }
  if (data != nullptr) XFree(data);
  if (title.empty()) {
    char* name = nullptr;
    if (XFetchName(display, w, &name) && name != nullptr) {
      title = name;
      XFree(name);
    }
  }
  return title;
}

// Top-level windows with that title (without a window manager they are children of the root).
std::vector<Window> find_windows(Display* display, const std::string& title) {
  std::vector<Window> found;
  Window root_return, parent;
  Window* children = nullptr;
  unsigned int n = 0;
  if (XQueryTree(display, DefaultRootWindow(display), &root_return, &parent, &children, &n)) {
    for (unsigned int i = 0; i < n; ++i) {
      XWindowAttributes attrs;
      if (XGetWindowAttributes(display, children[i], &attrs) && attrs.map_state == IsViewable &&
          window_title(display, children[i]) == title) {
        found.push_back(children[i]);
      }
    }
    if (children != nullptr) XFree(children);
  }
  return found;
}

}  // namespace

bool window_exists(const std::string& title) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  bool found = !find_windows(display, title).empty();
  XCloseDisplay(display);
  return found;
}

bool close_window_named(const std::string& title) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  std::vector<Window> windows = find_windows(display, title);
  Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
  Atom delete_window = XInternAtom(display, "WM_DELETE_WINDOW", False);
  for (Window w : windows) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = w;
    event.xclient.message_type = protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(delete_window);
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, w, False, NoEventMask, &event);
  }
  XFlush(display);
  XCloseDisplay(display);
  return !windows.empty();
}

std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string run(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  ::pclose(pipe);
  return out;
}

std::optional<ChildProcess> start(const std::string& program, const std::vector<std::string>& args,
                                  const fs::path& log) {
  int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  auto child = spawn_process(program, args, {}, SpawnStreams{fd, fd});
  if (fd >= 0) ::close(fd);
  return child;
}

bool screenshot(const fs::path& png) {
  std::optional<ChildProcess> child =
      spawn_process("import", {"-window", "root", png.string()}, {}, {});
  if (!child) return false;
  std::optional<int> status = child->wait();
  return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
}

namespace {

// The fields of /proc/<pid>/stat after the command's closing parenthesis ("S 1234 ..."), or
// nothing when the process has gone. Read with plain calls: the process may go between the check
// and the read, and then the read fails (a stream would throw from inside its buffer).
std::string stat_after_command(pid_t pid) {
  int fd = ::open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::string text;
  char buf[512];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
  ::close(fd);
  auto paren = text.rfind(')');
  return paren == std::string::npos || paren + 2 >= text.size() ? std::string() : text.substr(paren + 2);
}

}  // namespace

bool process_ended(pid_t pid) {
  if (::kill(pid, 0) != 0) return errno == ESRCH;
  const std::string fields = stat_after_command(pid);
  if (fields.empty()) return ::kill(pid, 0) != 0;
  return fields[0] == 'Z';
}

std::vector<pid_t> zombie_children(pid_t parent) {
  std::vector<pid_t> out;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = static_cast<pid_t>(std::stol(name));
    std::istringstream fields(stat_after_command(pid));
    char state = 0;
    long ppid = 0;
    if (fields >> state >> ppid && ppid == parent && state == 'Z') out.push_back(pid);
  }
  return out;
}

}  // namespace ostravine::test
