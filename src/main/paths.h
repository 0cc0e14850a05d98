// Where the shell finds its runtime and resources and keeps its data.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace ostravine {

// The Node.js runtime shipped beside the executable.
#ifdef _WIN32
inline constexpr std::string_view NODE_RUNTIME_NAME = "ostravine-node.exe";
#else
inline constexpr std::string_view NODE_RUNTIME_NAME = "ostravine-node";
#endif

// Drops a Windows verbatim prefix: "\\?\UNC\server\share" becomes "\\server\share" and
// "\\?\C:\x" becomes "C:\x". Any other path comes back unchanged.
std::filesystem::path strip_verbatim_prefix(const std::filesystem::path& path);

// `dir`/resources/`name`, else `dir`/`name`: the first that exists (file or directory).
std::optional<std::filesystem::path> find_resource(const std::filesystem::path& dir,
                                                   std::string_view name);

// USERPROFILE when set, else HOME; used as it stands.
std::optional<std::filesystem::path> user_profile_dir();

// `.ostravine` under the user's profile, created with its parents; none when there is no profile
// or the directory cannot be created.
std::optional<std::filesystem::path> prepare_data_dir();

// The running executable, from the operating system.
std::optional<std::filesystem::path> current_executable();

// The application identifier, which names its folders.
inline constexpr std::string_view APP_IDENTIFIER = "dev.ostravine.desktop";

#ifdef _WIN32
// The user's local application-data folder.
std::optional<std::filesystem::path> local_app_data_dir();
// The application's log directory: `logs` in the folder named after the application identifier in
// the local application-data folder (not created here).
std::optional<std::filesystem::path> app_log_dir();
#endif

}  // namespace ostravine
