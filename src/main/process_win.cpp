// The Windows forms of the child-process primitives: CreateProcessW with no console window, the
// standard streams handed over as the only inherited handles, and TerminateProcess.
#ifdef _WIN32

#include <windows.h>

#include <cwchar>
#include <string>
#include <vector>

#include "process.h"
#include "wide.h"

namespace ostravine {

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    release();
    handle_ = std::exchange(other.handle_, NO_PROCESS);
    pid_ = std::exchange(other.pid_, 0);
  }
  return *this;
}

std::optional<bool> ChildProcess::try_wait() {
  if (handle_ == NO_PROCESS) return std::nullopt;
  DWORD r = WaitForSingleObject(handle_, 0);
  if (r == WAIT_OBJECT_0) return true;
  if (r == WAIT_TIMEOUT) return false;
  return std::nullopt;
}

void ChildProcess::terminate() { kill_process(handle_); }

std::optional<int> ChildProcess::wait() {
  if (handle_ == NO_PROCESS) return std::nullopt;
  if (WaitForSingleObject(handle_, INFINITE) != WAIT_OBJECT_0) return std::nullopt;
  DWORD code = 0;
  if (!GetExitCodeProcess(handle_, &code)) return std::nullopt;
  return static_cast<int>(code);
}

void ChildProcess::release() {
  // Closing the handle neither waits for the process nor ends it; Windows keeps no zombies.
  if (handle_ != NO_PROCESS) CloseHandle(handle_);
  handle_ = NO_PROCESS;
  pid_ = 0;
}

void kill_process(ProcessRef process) {
  if (process != NO_PROCESS) (void)TerminateProcess(process, 1);
}

bool exited_with_zero(int status) { return status == 0; }

std::optional<PipeEnds> make_pipe() {
  // Not inheritable: only the end handed to a child is made inheritable for that child.
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  if (!CreatePipe(&read_end, &write_end, nullptr, 0)) return std::nullopt;
  return PipeEnds{read_end, write_end};
}

NativeFile open_for_append(const std::filesystem::path& path) {
  HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  return file == INVALID_HANDLE_VALUE ? NO_FILE : file;
}

long read_some(NativeFile file, char* buffer, std::size_t size) {
  DWORD n = 0;
  if (ReadFile(file, buffer, static_cast<DWORD>(size), &n, nullptr)) return static_cast<long>(n);
  // The writing end closed: the end of the output, as a pipe reports it.
  return GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
}

void close_file(NativeFile file) {
  if (file != NO_FILE && file != INVALID_HANDLE_VALUE) CloseHandle(file);
}

namespace {

// One argument quoted so that the child's command-line parser gives it back unchanged.
void append_quoted(std::wstring& line, const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += arg;
    return;
  }
  line.push_back(L'"');
  std::size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') {
      line.append(backslashes * 2 + 1, L'\\');
    } else {
      line.append(backslashes, L'\\');
    }
    backslashes = 0;
    line.push_back(c);
  }
  line.append(backslashes * 2, L'\\');
  line.push_back(L'"');
}

bool same_name(std::wstring_view a, std::wstring_view b) {
  if (a.size() != b.size()) return false;
  return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// The inherited environment with the changes applied (names compared without case, as Windows
// does), as a block of NUL-terminated entries ended by an empty one.
std::optional<std::wstring> environment_block(const std::vector<EnvChange>& changes) {
  std::vector<std::pair<std::wstring, std::optional<std::wstring>>> wide_changes;
  for (const EnvChange& change : changes) {
    std::optional<std::wstring> name = utf8_to_wide(change.name);
    if (!name) return std::nullopt;
    std::optional<std::wstring> value;
    if (change.value) {
      value = utf8_to_wide(*change.value);
      if (!value) return std::nullopt;
    }
    wide_changes.emplace_back(std::move(*name), std::move(value));
  }
  std::wstring block;
  if (wchar_t* env = GetEnvironmentStringsW()) {
    for (const wchar_t* entry = env; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
      std::wstring_view text(entry);
      // Entries such as "=C:=C:\dir" keep their leading "=" as part of the name.
      std::size_t eq = text.find(L'=', 1);
      std::wstring_view name = text.substr(0, eq == std::wstring_view::npos ? text.size() : eq);
      bool replaced = false;
      for (const auto& change : wide_changes) replaced = replaced || same_name(name, change.first);
      if (!replaced) {
        block.append(text);
        block.push_back(L'\0');
      }
    }
    FreeEnvironmentStringsW(env);
  }
  for (const auto& [name, value] : wide_changes) {
    if (!value) continue;
    block += name + L"=" + *value;
    block.push_back(L'\0');
  }
  block.push_back(L'\0');
  return block;
}

// A handle to the null device for a stream that is discarded.
HANDLE open_null() {
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE h = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                         OPEN_EXISTING, 0, nullptr);
  return h == INVALID_HANDLE_VALUE ? nullptr : h;
}

// An inheritable copy of `h` for the child, closed by the caller after the creation.
HANDLE inheritable_copy(HANDLE h) {
  HANDLE copy = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), h, GetCurrentProcess(), &copy, 0, TRUE,
                       DUPLICATE_SAME_ACCESS)) {
    return nullptr;
  }
  return copy;
}

struct OwnedHandle {
  HANDLE h = nullptr;
  ~OwnedHandle() {
    if (h != nullptr && h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
};

}  // namespace

std::optional<ChildProcess> spawn_process(const std::string& program,
                                          const std::vector<std::string>& args,
                                          const std::vector<EnvChange>& env,
                                          const SpawnStreams& streams) {
  std::optional<std::wstring> wide_program = utf8_to_wide(program);
  if (!wide_program) return std::nullopt;
  std::wstring command_line;
  append_quoted(command_line, *wide_program);
  for (const std::string& arg : args) {
    std::optional<std::wstring> wide = utf8_to_wide(arg);
    if (!wide) return std::nullopt;
    command_line.push_back(L' ');
    append_quoted(command_line, *wide);
  }
  std::optional<std::wstring> block = environment_block(env);
  if (!block) return std::nullopt;

  OwnedHandle out{streams.stdout_fd != NO_FILE ? inheritable_copy(streams.stdout_fd) : open_null()};
  OwnedHandle err{streams.stderr_fd != NO_FILE ? inheritable_copy(streams.stderr_fd) : open_null()};
  if (out.h == nullptr || err.h == nullptr) return std::nullopt;
  // Standard input stays the shell's own; it is handed on only when it can be inherited.
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  DWORD in_flags = 0;
  bool pass_in = in != nullptr && in != INVALID_HANDLE_VALUE && GetHandleInformation(in, &in_flags) &&
                 (in_flags & HANDLE_FLAG_INHERIT) != 0;

  // Only these handles reach the child, whatever else the shell holds open as inheritable.
  HANDLE inherited[3] = {out.h, err.h, in};
  DWORD inherited_count = pass_in ? 3 : 2;
  SIZE_T attr_size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &attr_size);
  std::vector<unsigned char> attr_storage(attr_size);
  auto* attrs = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attr_storage.data());
  if (!InitializeProcThreadAttributeList(attrs, 1, 0, &attr_size)) return std::nullopt;
  struct DeleteAttrs {
    LPPROC_THREAD_ATTRIBUTE_LIST a;
    ~DeleteAttrs() { DeleteProcThreadAttributeList(a); }
  } delete_attrs{attrs};
  if (!UpdateProcThreadAttribute(attrs, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                 inherited_count * sizeof(HANDLE), nullptr, nullptr)) {
    return std::nullopt;
  }

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = pass_in ? in : nullptr;
  startup.StartupInfo.hStdOutput = out.h;
  startup.StartupInfo.hStdError = err.h;
  startup.lpAttributeList = attrs;

  // A bare name is looked up by the system's program search (the search path among its places,
  // with ".exe" added); a path is used as it is.
  bool bare = program.find_first_of("/\\") == std::string::npos;
  PROCESS_INFORMATION info{};
  BOOL created = CreateProcessW(bare ? nullptr : wide_program->c_str(), command_line.data(), nullptr,
                                nullptr, TRUE,
                                CREATE_NO_WINDOW_FLAG | CREATE_UNICODE_ENVIRONMENT |
                                    EXTENDED_STARTUPINFO_PRESENT,
                                block->data(), nullptr, &startup.StartupInfo, &info);
  if (!created) return std::nullopt;
  CloseHandle(info.hThread);
  return ChildProcess(info.hProcess, info.dwProcessId);
}

}  // namespace ostravine

#endif  // _WIN32
