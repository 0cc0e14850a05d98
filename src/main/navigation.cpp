#include "navigation.h"

#include "pages.h"

namespace ostravine {
namespace {

// The opener's failures (no handler, a refusing handler) change nothing for the window.
void open_ignoring_errors(const OpenExternally& open, const std::string& url) {
  if (!open) return;
  try {
    open(url);
  } catch (...) {
  }
}

}  // namespace

void ServerUrlSlot::store(Url u) {
  std::lock_guard lock(mutex);
  url = std::move(u);
}

std::optional<Url> ServerUrlSlot::load() {
  std::lock_guard lock(mutex);
  return url;
}

bool is_external(const Url& url) {
  const std::string& scheme = url.scheme();
  if (scheme == "mailto") return true;
  if (scheme != "http" && scheme != "https") return false;
  if (!url.host() || url.host()->empty()) return true;
  const std::string& host = *url.host();
  for (std::string_view local : {std::string_view("localhost"), std::string_view("127.0.0.1"),
                                 std::string_view("[::1]"), IPC_HOST, ASSET_HOST}) {
    if (host == local) return false;
  }
  return true;
}

bool is_allowed_navigation(std::string_view url, const std::optional<Url>& server_url,
                           std::string_view starting_page_as_loaded) {
  for (std::string_view page : BUILT_IN_PAGES) {
    if (url == page) return true;
  }
  if (!starting_page_as_loaded.empty() && url == starting_page_as_loaded) return true;
  if (!server_url) return false;
  std::optional<Url> parsed = Url::parse(url);
  return parsed && parsed->same_origin(*server_url);
}

bool on_main_navigation(std::string_view url, ServerUrlSlot& slot,
                        std::string_view starting_page_as_loaded, const OpenExternally& open) {
  std::optional<Url> parsed = Url::parse(url);
  if (parsed && is_external(*parsed)) {
    open_ignoring_errors(open, parsed->text());
    return false;
  }
  return is_allowed_navigation(url, slot.load(), starting_page_as_loaded);
}

NewWindowResponse on_main_new_window(std::string_view url, const OpenExternally& open) {
  std::optional<Url> parsed = Url::parse(url);
  if (parsed && is_external(*parsed)) open_ignoring_errors(open, parsed->text());
  return NewWindowResponse::Deny;
}

}  // namespace ostravine
