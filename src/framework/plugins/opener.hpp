// The opener plugin: hands URLs to the system's default handler (GIO's default application for the
// URL's scheme; never a shell), and its page script.
//
// The page script (installed in the main frame of every window while the plugin's page script is
// on) watches clicks in the bubbling phase at the window: a primary-button click made without Meta
// (Cmd) or Alt, on a link (<a href> or <area href>) whose target is "_blank" or made with Ctrl or
// Shift held, whose resolved address is http, https, mailto or tel, is cancelled and the address is
// handed to the system handler through the page command plugin:opener|open_url {url} (by way of
// window.__DESKTOP_HOST__.invoke when present), unless the page has already cancelled the click.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "framework/app.hpp"

namespace ostravine::fw::opener {

struct Options {
  bool page_script = true;
};

std::unique_ptr<Plugin> init(Options options = {});

// The text of the page script.
const std::string& page_script();

// Opens the URL with the system's default handler. Fails when the text is not an absolute URL or
// no handler takes it. Any thread (the launch itself happens where it is called).
Status open_url(std::string_view url);

// Whether the URL is allowed by a scope: it matches at least one allowed pattern and no denied
// pattern. Patterns are globs over the whole URL text in which '*' matches any run of characters
// (including none); everything else matches itself. A text that is not an absolute URL is never
// allowed.
bool url_in_scope(std::string_view url, const std::vector<std::string>& allowed,
                  const std::vector<std::string>& denied = {});

// Replaces the system launcher (tests). Pass nullptr to restore GIO's default-handler launch.
using Launcher = std::function<Status(const std::string& url)>;
void set_launcher_for_testing(Launcher launcher);

}  // namespace ostravine::fw::opener
