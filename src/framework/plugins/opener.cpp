/*
 * Implements the opener plugin. open_url checks that the text begins with a URL scheme, then hands
 * it either to a launcher installed for tests or to GIO's default handler for that scheme. The
 * plugin's setup registers page_script as an init script when its options ask for it. The launcher
 * is shared state guarded by g_mutex and is copied out under the lock, so the launch itself runs
 * unlocked.
 */
#include "framework/plugins/opener.hpp"

#include <gio/gio.h>

#include <mutex>

#include "framework/extensions.hpp"

namespace ostravine::fw::opener {

namespace {

std::mutex g_mutex;
// Empty until set_launcher_for_testing installs one. An empty launcher means GIO does the launch.
Launcher g_launcher;

// Checks only the scheme syntax: a letter, then letters, digits, '+', '-' or '.', up to the first
// ':'. For example "mailto:x" succeeds at index 6, "1http:" fails at index 0, and "abc" reaches
// the end without a colon and fails.
bool has_scheme(std::string_view url) {
  if (url.empty() || !g_ascii_isalpha(url[0])) return false;
  for (std::size_t i = 1; i < url.size(); ++i) {
    char c = url[i];
    if (c == ':') return true;
    if (!g_ascii_isalnum(c) && c != '+' && c != '-' && c != '.') return false;
  }
  return false;
}

class OpenerPlugin : public Plugin {
 public:
  explicit OpenerPlugin(Options options) : options_(options) {}
  std::string name() const override { return "opener"; }
  Status setup(App&, Extensions& extensions) override {
    // A failure to install the script becomes the status of setup.
    if (options_.page_script) return extensions.init_script(page_script());
    return {};
  }

 private:
  Options options_;
};

}  // namespace

std::unique_ptr<Plugin> init(Options options) { return std::make_unique<OpenerPlugin>(options); }

const std::string& page_script() {
  // The non-writable marker property keeps the click listener from being added twice if the script
  // runs again in the same window. When composedPath is unavailable, the script builds the path by
  // walking parentNode from the target.
  static const std::string script = R"JS((function () {
  if (window.__ostravineOpener) return;
  Object.defineProperty(window, '__ostravineOpener', { value: true });
  var schemes = ['http:', 'https:', 'mailto:', 'tel:'];
  function linkOf(event) {
    var path = typeof event.composedPath === 'function' ? event.composedPath() : [];
    if (path.length === 0) {
      for (var n = event.target; n; n = n.parentNode) path.push(n);
    }
    for (var i = 0; i < path.length; i++) {
      var el = path[i];
      if ((el instanceof HTMLAnchorElement || el instanceof HTMLAreaElement) && el.hasAttribute('href')) {
        return el;
      }
    }
    return null;
  }
  window.addEventListener('click', function (event) {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    var link = linkOf(event);
    if (!link) return;
    var newTab = (link.getAttribute('target') || '').toLowerCase() === '_blank';
    if (!newTab && !event.ctrlKey && !event.shiftKey) return;
    var url;
    try { url = new URL(link.href); } catch (e) { return; }
    if (schemes.indexOf(url.protocol) < 0) return;
    var host = window.__DESKTOP_HOST__;
    if (!host || typeof host.invoke !== 'function') return;
    event.preventDefault();
    Promise.resolve(host.invoke('plugin:opener|open_url', { url: url.href })).catch(function () {});
  });
})();
)JS";
  return script;
}

Status open_url(std::string_view url) {
  std::string text(url);
  if (!has_scheme(text)) return Status::failure("not an absolute URL: " + text);
  // Copied under the lock so that a concurrent set_launcher_for_testing cannot replace it while it
  // runs.
  Launcher launcher;
  {
    std::lock_guard lock(g_mutex);
    launcher = g_launcher;
  }
  if (launcher) return launcher(text);
  GError* error = nullptr;
  // GIO picks the default application registered for the URL's scheme; no shell is involved.
  if (!g_app_info_launch_default_for_uri(text.c_str(), nullptr, &error)) {
    // GIO may fail without setting an error. In that case a generic message naming the URL is
    // used.
    std::string message = error ? error->message : "no handler for " + text;
    if (error) g_error_free(error);
    return Status::failure(message);
  }
  return {};
}

void set_launcher_for_testing(Launcher launcher) {
  std::lock_guard lock(g_mutex);
  g_launcher = std::move(launcher);
}

}  // namespace ostravine::fw::opener
