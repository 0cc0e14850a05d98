#include "paths.h"

#include <cstdlib>
#include <string>
#include <system_error>

#include "text.h"

namespace ostravine {

namespace fs = std::filesystem;

fs::path strip_verbatim_prefix(const fs::path& path) {
  std::string text = to_utf8_lossy(path.string());
  static constexpr std::string_view unc = R"(\\?\UNC\)";
  static constexpr std::string_view plain = R"(\\?\)";
  if (text.starts_with(unc)) return fs::path(R"(\\)" + text.substr(unc.size()));
  if (text.starts_with(plain)) return fs::path(text.substr(plain.size()));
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
  for (const char* name : {"USERPROFILE", "HOME"}) {
    if (const char* value = std::getenv(name)) return fs::path(value);
  }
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
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  return exe;
}

}  // namespace ostravine
