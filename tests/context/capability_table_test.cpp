// The resolved capability table as generated from app-context/.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "app_context.hpp"

namespace {

using ostravine::fw::CapabilityTable;
using ostravine::fw::Verdict;

const CapabilityTable& table() {
  static const CapabilityTable t(&ostravine::generated::kCapabilities);
  return t;
}

const std::vector<std::string> kGranted = {
    "plugin:app|bundle_type",
    "plugin:app|framework_version",
    "plugin:app|identifier",
    "plugin:app|name",
    "plugin:app|register_listener",
    "plugin:app|remove_listener",
    "plugin:app|supports_multiple_windows",
    "plugin:app|version",
    "plugin:event|emit",
    "plugin:event|emit_to",
    "plugin:event|listen",
    "plugin:event|unlisten",
    "plugin:notification|batch",
    "plugin:notification|cancel",
    "plugin:notification|check_permissions",
    "plugin:notification|create_channel",
    "plugin:notification|delete_channel",
    "plugin:notification|get_active",
    "plugin:notification|get_pending",
    "plugin:notification|is_permission_granted",
    "plugin:notification|list_channels",
    "plugin:notification|notify",
    "plugin:notification|permission_state",
    "plugin:notification|register_action_types",
    "plugin:notification|register_listener",
    "plugin:notification|remove_active",
    "plugin:notification|request_permission",
    "plugin:notification|show",
    "plugin:opener|open_url",
    "plugin:process|restart",
    "plugin:resources|close",
    "plugin:webview|set_webview_zoom",
    "plugin:window|activity_name",
    "plugin:window|available_monitors",
    "plugin:window|current_monitor",
    "plugin:window|cursor_position",
    "plugin:window|get_all_windows",
    "plugin:window|inner_position",
    "plugin:window|inner_size",
    "plugin:window|internal_toggle_maximize",
    "plugin:window|is_always_on_top",
    "plugin:window|is_closable",
    "plugin:window|is_decorated",
    "plugin:window|is_enabled",
    "plugin:window|is_focused",
    "plugin:window|is_fullscreen",
    "plugin:window|is_maximizable",
    "plugin:window|is_maximized",
    "plugin:window|is_minimizable",
    "plugin:window|is_minimized",
    "plugin:window|is_resizable",
    "plugin:window|is_visible",
    "plugin:window|monitor_from_point",
    "plugin:window|outer_position",
    "plugin:window|outer_size",
    "plugin:window|primary_monitor",
    "plugin:window|scale_factor",
    "plugin:window|scene_identifier",
    "plugin:window|theme",
    "plugin:window|title",
    "plugin:window|close",
    "plugin:window|destroy",
    "plugin:window|minimize",
    "plugin:window|start_dragging",
    "plugin:window|toggle_maximize",
};

const std::vector<std::string> kAllowedPages = {
    "ostravine://app.localhost/index.html",
    "ostravine://app.localhost/",
    "http://127.0.0.1:3137/",
    "http://127.0.0.1:1/#/thread/x?y=1",
    "http://127.0.0.1:65535/assets/index.js",
    "http://127.0.0.1/",
    // Characters a browser keeps in the query and the hash but RFC 3986 forbids there.
    "http://127.0.0.1:3137/#a|b",
    "http://127.0.0.1:3137/?filter[a]=1#/thread/{x}^y",
    "http://127.0.0.1:3137/#a#b c",
    "ostravine://app.localhost/index.html#a|b",
};

TEST(CapabilityTable, GrantsExactlyTheSixtyFiveCommands) {
  ASSERT_EQ(kGranted.size(), 65u);
  const auto cmds = table().commands();
  const std::set<std::string> got(cmds.begin(), cmds.end());
  const std::set<std::string> want(kGranted.begin(), kGranted.end());
  EXPECT_EQ(got, want);
  EXPECT_EQ(cmds.size(), 65u);
  EXPECT_TRUE(std::is_sorted(cmds.begin(), cmds.end()));  // the lookup relies on it
}

TEST(CapabilityTable, EveryGrantedCommandIsAllowedForLocalAndLoopbackPages) {
  for (const std::string& page : kAllowedPages) {
    for (const std::string& cmd : kGranted) {
      EXPECT_EQ(table().check("main", page, cmd), Verdict::Allowed) << page << " " << cmd;
    }
  }
}

TEST(CapabilityTable, RefusesCommandsOutsideTheSet) {
  for (const char* cmd : {"plugin:window|set_decorations",
                          "plugin:window|maximize",
                          "plugin:window|create",
                          "plugin:process|exit",
                          "plugin:window|set_title",
                          "plugin:window|hide",
                          "plugin:window|show",
                          "plugin:window|unmaximize",
                          "plugin:webview|create_webview",
                          "plugin:webview|print",
                          "plugin:path|resolve_directory",
                          "plugin:image|from_path",
                          "plugin:menu|new",
                          "plugin:tray|new",
                          "plugin:opener|open_path",
                          "plugin:opener|reveal_item_in_dir",
                          "plugin:app|app_hide",
                          "plugin:window|minimize ",
                          "plugin:window|",
                          "window|minimize",
                          "minimize",
                          ""}) {
    for (const std::string& page : kAllowedPages) {
      EXPECT_EQ(table().check("main", page, cmd), Verdict::CommandRefused) << page << " " << cmd;
    }
  }
}

TEST(CapabilityTable, RefusesEveryOtherOrigin) {
  for (const std::string& page : std::vector<std::string>{
           "http://localhost:3137/", "http://[::1]:3137/", "https://127.0.0.1:3137/",
           "http://127.0.0.2:3137/", "http://127.0.0.1.example.com:3137/", "http://0.0.0.0:3137/",
           "ws://127.0.0.1:3137/", "https://example.com/", "ostravine://ipc.localhost/",
           "ostravine://app.localhost:8080/", "other://app.localhost/index.html",
           "http://app.localhost/index.html", "file:///index.html", "data:text/html,<p>x</p>",
           "about:blank", "", "not a url", "http://127.0.0.2:3137/#a|b",
           "http://127.0.0.1.example.com:3137/?q=a|b", std::string("http://127.0.0.1:3137/\0", 23)}) {
    EXPECT_EQ(table().check("main", page, "plugin:window|minimize"), Verdict::OriginRefused)
        << page;
    EXPECT_EQ(table().check("main", page, "plugin:window|is_maximized"), Verdict::OriginRefused)
        << page;
  }
}

TEST(CapabilityTable, OnlyWindowMainHasCommands) {
  for (const char* label : {"second", "Main", "main ", "", "*"}) {
    EXPECT_EQ(table().check(label, "http://127.0.0.1:3137/", "plugin:window|minimize"),
              Verdict::WindowRefused)
        << label;
  }
}

TEST(CapabilityTable, OpenerScope) {
  struct Case {
    const char* url;
    bool allowed;
  };
  for (const Case& c : std::vector<Case>{
           {"mailto:someone@example.com", true},
           {"tel:+420123456789", true},
           {"http://example.com/", true},
           {"https://example.com/docs?q=1#x", true},
           {"HTTPS://EXAMPLE.COM/", true},
           {"https://example.com/search?q=a|b", true},
           {"https://example.com/list?filter[a]=1&sort={x}^2", true},
           {"https://example.com/a b#one#two", true},
           {"javascript:alert([1]|{2})", false},
           {"file:///tmp/a|b", false},
           {"file:///etc/passwd", false},
           {"javascript:alert(1)", false},
           {"data:text/html,<script>alert(1)</script>", false},
           {"ftp://example.com/", false},
           {"ostravine://app.localhost/index.html", false},
           {"sms:+420123", false},
           {"/relative/path", false},
           {"", false},
       }) {
    EXPECT_EQ(table().opener_allows(c.url), c.allowed) << c.url;
  }
}

TEST(CapabilityTable, EmptyTableGrantsNothing) {
  const CapabilityTable none;
  EXPECT_EQ(none.check("main", "http://127.0.0.1:3137/", "plugin:window|minimize"),
            Verdict::WindowRefused);
  EXPECT_FALSE(none.opener_allows("https://example.com/"));
}

}  // namespace
