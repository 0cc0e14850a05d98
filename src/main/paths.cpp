#include "paths.h"

#include <cstdlib>
#include <string>
#include <system_error>

#include "text.h"

#ifdef _WIN32
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>
#endif

namespace ostravine {

namespace fs = std::filesystem;

fs::path strip_verbatim_prefix(const fs::path& path) {
#ifdef _WIN32
  // Windows paths are wide text: the prefixes are compared there, so no name is re-encoded.
  const std::wstring& text = path.native();
  static constexpr std::wstring_view unc = LR"(\\?\UNC\)";
  static constexpr std::wstring_view plain = LR"(\\?\)";
  if (text.starts_with(unc)) return fs::path(LR"(\\)" + text.substr(unc.size()));
  if (text.starts_with(plain)) return fs::path(text.substr(plain.size()));
#else
  std::string text = to_utf8_lossy(path.string());
  static constexpr std::string_view unc = R"(\\?\UNC\)";
  static constexpr std::string_view plain = R"(\\?\)";
  if (text.starts_with(unc)) return fs::path(R"(\\)" + text.substr(unc.size()));
  if (text.starts_with(plain)) return fs::path(text.substr(plain.size()));
#endif
  return path;
}

std::optional<fs::path> find_resource(const fs::path& dir, std::string_view name) {
  for (const fs::path& candidate : {dir / "resources" / name, dir / name}) {
    std::error_code ec;
    if (fs::exists(candidate, ec)) return strip_verbatim_prefix(candidate);
  }
  return std::nullopt;
}

std::optional<fs::path> user_profile_dir() {
#ifdef _WIN32
  // Read as wide text, so a profile folder with any name is used as it stands.
  if (const wchar_t* value = _wgetenv(L"USERPROFILE")) return fs::path(value);
#else
  for (const char* name : {"USERPROFILE", "HOME"}) {
    if (const char* value = std::getenv(name)) return fs::path(value);
  }
#endif
  return std::nullopt;
}

std::optional<fs::path> prepare_data_dir() {
  std::optional<fs::path> profile = user_profile_dir();
  if (!profile) return std::nullopt;
  fs::path dir = *profile / ".ostravine";
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec || !fs::is_directory(dir, ec)) return std::nullopt;
  return strip_verbatim_prefix(dir);
}

std::optional<fs::path> current_executable() {
#ifdef _WIN32
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return std::nullopt;
    if (n < buffer.size()) {
      buffer.resize(n);
      return fs::path(buffer);
    }
    if (buffer.size() >= 32768) return std::nullopt;
    buffer.resize(buffer.size() * 2);
  }
#else
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  return exe;
#endif
}

#ifdef _WIN32
std::optional<fs::path> local_app_data_dir() {
  PWSTR folder = nullptr;
  if (FAILED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &folder))) {
    CoTaskMemFree(folder);
    return std::nullopt;
  }
  fs::path dir(folder);
  CoTaskMemFree(folder);
  return dir;
}

std::optional<fs::path> app_log_dir() {
  std::optional<fs::path> base = local_app_data_dir();
  if (!base) return std::nullopt;
  return *base / APP_IDENTIFIER / "logs";
}
#endif

}  // namespace ostravine
