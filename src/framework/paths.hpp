// The path resolver: where the application finds its resources and writes its logs.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace ostravine::fw {

// Reads an environment variable; nullopt when it is not set.
using EnvLookup = std::function<std::optional<std::string>(const char* name)>;

// The process environment (getenv).
EnvLookup process_env();

// The directory of the running executable (/proc/self/exe), or nullopt when it cannot be read.
std::optional<std::filesystem::path> executable_dir();

// Application log directory for an identifier: $XDG_DATA_HOME/<identifier>/logs when XDG_DATA_HOME
// is set to an absolute path, else $HOME/.local/share/<identifier>/logs. nullopt when neither
// gives an absolute base or the identifier is empty. Nothing is created.
std::optional<std::filesystem::path> app_log_dir_for(const EnvLookup& env,
                                                     const std::string& identifier);

// The user's profile directory: USERPROFILE when set and non-empty, else HOME when set and
// non-empty, else nullopt.
std::optional<std::filesystem::path> user_profile_dir(const EnvLookup& env);

// Resolves the application's directories. Cheap to copy; usable from any thread.
class PathResolver {
 public:
  PathResolver(std::string identifier, EnvLookup env = process_env());

  // The resource directory: the directory of the executable.
  std::optional<std::filesystem::path> resource_dir() const;
  // See app_log_dir_for.
  std::optional<std::filesystem::path> app_log_dir() const;
  // See user_profile_dir.
  std::optional<std::filesystem::path> user_profile() const;

 private:
  std::string identifier_;
  EnvLookup env_;
};

}  // namespace ostravine::fw
