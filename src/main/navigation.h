// The navigation policy of window "main": what stays in the window, what goes to the system's
// default handler, and what is refused.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "url.h"

namespace ostravine {

// Host names under which the framework serves its page-to-shell IPC and the embedded assets.
inline constexpr std::string_view IPC_HOST = "ipc.localhost";
inline constexpr std::string_view ASSET_HOST = "app.localhost";

// The running server's address: written once by the server thread, read by the navigation
// handler.
struct ServerUrlSlot {
  std::mutex mutex;
  std::optional<Url> url;

  void store(Url u);
  std::optional<Url> load();
};

// Hands an address to the system's default handler; the result is not looked at.
using OpenExternally = std::function<void(const std::string& url)>;

// mailto:, and http/https addresses whose host is not this computer.
bool is_external(const Url& url);

// The built-in pages (by their full text, or `starting_page_as_loaded`, the text under which the
// webview first loads the starting page once the framework has put the content-security policy
// into it), and otherwise only the server's origin once it is known.
bool is_allowed_navigation(std::string_view url, const std::optional<Url>& server_url,
                           std::string_view starting_page_as_loaded = {});

// The decision for a main-frame navigation: true lets it go on. External addresses are handed to
// `open` and the navigation is cancelled.
bool on_main_navigation(std::string_view url, ServerUrlSlot& slot,
                        std::string_view starting_page_as_loaded, const OpenExternally& open);

enum class NewWindowResponse { Deny };

// No window is ever created; external addresses are handed to `open`.
NewWindowResponse on_main_new_window(std::string_view url, const OpenExternally& open);

}  // namespace ostravine
