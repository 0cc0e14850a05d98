#include "framework/paths.hpp"

#include <cstdlib>
#include <system_error>

namespace ostravine::fw {

namespace fs = std::filesystem;

EnvLookup process_env() {
  return [](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string(value);
  };
}

std::optional<fs::path> executable_dir() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec || exe.empty() || !exe.has_parent_path()) return std::nullopt;
  return exe.parent_path();
}

namespace {
std::optional<std::string> non_empty(const EnvLookup& env, const char* name) {
  auto value = env(name);
  if (!value || value->empty()) return std::nullopt;
  return value;
}
}  // namespace

std::optional<fs::path> app_log_dir_for(const EnvLookup& env, const std::string& identifier) {
  if (identifier.empty()) return std::nullopt;
  // A relative XDG_DATA_HOME is invalid and ignored.
  std::optional<fs::path> base;
  if (auto xdg = non_empty(env, "XDG_DATA_HOME"); xdg && fs::path(*xdg).is_absolute()) {
    base = fs::path(*xdg);
  } else if (auto home = non_empty(env, "HOME"); home && fs::path(*home).is_absolute()) {
    base = fs::path(*home) / ".local" / "share";
  }
  if (!base) return std::nullopt;
  return *base / identifier / "logs";
}

std::optional<fs::path> user_profile_dir(const EnvLookup& env) {
  if (auto p = non_empty(env, "USERPROFILE")) return fs::path(*p);
  if (auto p = non_empty(env, "HOME")) return fs::path(*p);
  return std::nullopt;
}

PathResolver::PathResolver(std::string identifier, EnvLookup env)
    : identifier_(std::move(identifier)), env_(std::move(env)) {}

std::optional<fs::path> PathResolver::resource_dir() const { return executable_dir(); }

std::optional<fs::path> PathResolver::app_log_dir() const {
  return app_log_dir_for(env_, identifier_);
}

std::optional<fs::path> PathResolver::user_profile() const { return user_profile_dir(env_); }

}  // namespace ostravine::fw
