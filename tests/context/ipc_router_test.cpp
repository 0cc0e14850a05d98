// The page-to-shell router over a recording host: what reaches the shell, and what is refused.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app_context.hpp"
#include "framework/ipc.hpp"

namespace {

using namespace ostravine;
using fw::IpcCall;
using fw::IpcOutcome;
using nlohmann::json;

// Host that only logs: each request becomes one readable line in calls, in arrival order, and each
// eval script goes to evals. Tests can then assert exactly what the router forwarded and in what
// order, or that it forwarded nothing.
class RecordingHost : public fw::IpcHost {
 public:
  std::vector<std::string> calls;
  std::vector<std::pair<std::string, std::string>> evals;
  // Answer given to is_maximized; a test sets it before calling.
  bool maximized = false;

  // Only set_webview_zoom logs the number, formatted by std::to_string with six decimals, so a
  // zoom of 1.25 logs as "window main set_webview_zoom 1.250000". A label other than main is still
  // logged before it fails.
  IpcOutcome window_command(std::string_view label, std::string_view command, double n) override {
    calls.push_back("window " + std::string(label) + " " + std::string(command) +
                    (command == "set_webview_zoom" ? " " + std::to_string(n) : ""));
    if (label != "main") return IpcOutcome::failure("window not found");
    // The outcome carries JSON text, so the page receives the literal true or false rather than a
    // quoted string.
    if (command == "is_maximized") return IpcOutcome::value(maximized ? "true" : "false");
    return IpcOutcome::value("null");
  }
  IpcOutcome open_url(std::string_view url) override {
    calls.push_back("open " + std::string(url));
    return IpcOutcome::value("null");
  }
  // An absent body is logged as "-" after the bar, so "notification is_permission_granted |-"
  // means an empty title and no body.
  IpcOutcome notification(std::string_view command, std::string_view title,
                          std::optional<std::string> body) override {
    calls.push_back("notification " + std::string(command) + " " + std::string(title) + "|" +
                    body.value_or("-"));
    // is_permission_granted answers JSON false; every other notification command answers null.
    return IpcOutcome::value(command == "is_permission_granted" ? "false" : "null");
  }
  void restart() override { calls.push_back("restart"); }
  // Always reports success, so any refused close in the tests comes from the router itself and not
  // from the host.
  bool close_resource(fw::ResourceId rid) override {
    calls.push_back("close " + std::to_string(rid));
    return true;
  }
  void eval(std::string_view label, const std::string& script) override {
    evals.emplace_back(label, script);
  }
  // main is the only window this host knows.
  std::vector<std::string> window_labels() override { return {"main"}; }
};

// Fixture that wires a real router to the application's capabilities, config and package, built by
// build_app_context with nullptr, plus the recording host.
class Router : public ::testing::Test {
 protected:
  fw::Context ctx = build_app_context(nullptr);
  RecordingHost host;
  // Members initialise in declaration order, so ctx and host already exist when the router is
  // built from them; moving this line above them would hand it unconstructed objects.
  fw::IpcRouter router{ctx.capabilities, ctx.config, ctx.package, host};

  // Builds the body the page would send, with cmd, args and page, then serialises it. The defaults
  // describe a main-frame call from the loopback page on port 3137 in window main for document
  // doc1, so each test overrides one default to break exactly one condition.
  IpcOutcome call(const std::string& cmd, json args = json::object(),
                  std::string page_url = "http://127.0.0.1:3137/", std::string window = "main",
                  bool main_frame = true, std::string page = "doc1") {
    json body = {{"cmd", cmd}, {"args", args}, {"page", page}};
    return router.handle(IpcCall{window, main_frame, page_url, body.dump()});
  }
};

TEST_F(Router, CarriesOutWindowCommandsFromTheLoopbackPage) {
  host.maximized = true;
  const auto r = call("plugin:window|is_maximized", {{"label", "main"}});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.json, "true");
  // Each command must succeed; the exact list checked below also proves each one reached the host
  // once and in this order.
  for (const char* c : {"minimize", "toggle_maximize", "close", "destroy", "start_dragging"}) {
    EXPECT_TRUE(call(std::string("plugin:window|") + c, {{"label", "main"}}).ok) << c;
  }
  EXPECT_TRUE(call("plugin:webview|set_webview_zoom", {{"label", "main"}, {"value", 1.25}}).ok);
  // The zoom entry shows the value travelled as a double and reached the host unchanged.
  EXPECT_EQ(host.calls,
            (std::vector<std::string>{"window main is_maximized", "window main minimize",
                                      "window main toggle_maximize", "window main close",
                                      "window main destroy", "window main start_dragging",
                                      "window main set_webview_zoom 1.250000"}));
  // Without a label the calling window is meant.
  EXPECT_TRUE(call("plugin:window|minimize").ok);
  // With no label argument the router fills in the calling window, which is main here.
  EXPECT_EQ(host.calls.back(), "window main minimize");
}

// Every case's call runs while the vector is built, before any check. Since RecordingHost logs
// everything it receives, host.calls staying empty afterwards proves no refused call reached the
// host.
TEST_F(Router, RefusesBeforeAnythingRuns) {
  struct Case {
    const char* what;
    IpcOutcome outcome;
    const char* error_part;
  };
  // error_part is matched as a substring of the error, so each case pins down which check refused
  // it: capability, origin, window, frame, opener scope, argument or platform.
  const std::vector<Case> cases = {
      {"set_decorations", call("plugin:window|set_decorations", {{"decorations", false}}),
       "not allowed"},
      {"maximize", call("plugin:window|maximize"), "not allowed"},
      {"process exit", call("plugin:process|exit", {{"code", 0}}), "not allowed"},
      {"localhost", call("plugin:window|minimize", json::object(), "http://localhost:3137/"),
       "origin"},
      {"ipv6 loopback", call("plugin:window|minimize", json::object(), "http://[::1]:3137/"),
       "origin"},
      {"https", call("plugin:window|minimize", json::object(), "https://127.0.0.1:3137/"),
       "origin"},
      {"navigated away", call("plugin:window|minimize", json::object(), "https://example.com/"),
       "origin"},
      {"other window",
       call("plugin:window|minimize", json::object(), "http://127.0.0.1:3137/", "second"),
       "window"},
      {"sub-frame",
       call("plugin:window|minimize", json::object(), "http://127.0.0.1:3137/", "main", false),
       "main frame"},
      {"opener scope", call("plugin:opener|open_url", {{"url", "file:///etc/passwd"}}), "scope"},
      {"javascript url", call("plugin:opener|open_url", {{"url", "javascript:alert(1)"}}), "scope"},
      {"open with",
       call("plugin:opener|open_url", {{"url", "https://example.com/"}, {"with", "sh"}}),
       "not supported"},
      {"zoom not finite", call("plugin:webview|set_webview_zoom", {{"value", "big"}}), "value"},
      {"zoom zero", call("plugin:webview|set_webview_zoom", {{"value", 0}}), "zoom factor"},
      {"bad event name", call("plugin:event|listen", {{"event", "a'b"}, {"handler", 1}}),
       "event name"},
      {"granted, not here", call("plugin:notification|create_channel", {{"id", "x"}}),
       "not supported on this platform"},
  };
  // A refusal must both fail and name its reason.
  for (const Case& c : cases) {
    EXPECT_FALSE(c.outcome.ok) << c.what;
    EXPECT_NE(c.outcome.error.find(c.error_part), std::string::npos)
        << c.what << ": " << c.outcome.error;
  }
  // One shared check covers all cases above.
  EXPECT_TRUE(host.calls.empty());

  // Malformed bodies fail before dispatch: empty, not JSON, not an object, cmd not a string, no
  // cmd, args not an object, and page that is a number or null.
  for (const char* body : {"", "nonsense", "[]", "{\"cmd\": 5}", "{\"args\": {}}",
                           "{\"cmd\":\"plugin:app|version\",\"args\":[]}",
                           "{\"cmd\":\"plugin:app|version\",\"page\":5}",
                           "{\"cmd\":\"plugin:window|minimize\",\"page\":null}"}) {
    // Called directly on the router so the raw body is sent as written, bypassing the call
    // helper's serialisation.
    EXPECT_FALSE(router.handle(IpcCall{"main", true, "http://127.0.0.1:3137/", body}).ok) << body;
  }
}

TEST_F(Router, ResourceIdsOfTheShellAreOutOfReach) {
  // The shell's own entries (the server guard among them) are never handed to the page.
  for (int rid : {0, 1, 2, 3, 1000}) {
    const auto r = call("plugin:resources|close", {{"rid", rid}});
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("not found"), std::string::npos);
  }
  EXPECT_TRUE(host.calls.empty());
  // Only ids passed to expose_resource_to_page can be closed. The second close of 7 fails, so a
  // close also withdraws the exposure, and the host saw exactly one close.
  router.expose_resource_to_page(7);
  EXPECT_TRUE(call("plugin:resources|close", {{"rid", 7}}).ok);
  EXPECT_FALSE(call("plugin:resources|close", {{"rid", 7}}).ok);
  EXPECT_EQ(host.calls, std::vector<std::string>{"close 7"});
}

TEST_F(Router, OpenerNotificationRestartAndAppGetters) {
  EXPECT_TRUE(call("plugin:opener|open_url", {{"url", "mailto:a@example.com"}}).ok);
  // Shell-like text in a URL is passed to the host unchanged, as the exact log below confirms.
  EXPECT_TRUE(call("plugin:opener|open_url", {{"url", "https://example.com/?q=$(id)"}}).ok);
  EXPECT_EQ(call("plugin:notification|is_permission_granted").json, "false");
  EXPECT_TRUE(call("plugin:notification|notify",
                   {{"options", {{"title", "Muse finished"}, {"body", "x is done."}}}})
                  .ok);
  // A notify without a title is refused before the host, since the log below lists only one
  // notify.
  EXPECT_FALSE(call("plugin:notification|notify", {{"options", {{"body", "no title"}}}}).ok);
  // restart answers ok and defers the host restart to the after callback. The reply can therefore
  // go back to the page first, which is why the last host call is still the notify.
  auto restart = call("plugin:process|restart");
  ASSERT_TRUE(restart.ok);
  EXPECT_TRUE(
      host.calls.back().starts_with("notification notify"));  // restart waits for the answer
  ASSERT_TRUE(restart.after);
  // Running after performs the restart, which is logged last.
  restart.after();
  EXPECT_EQ(host.calls, (std::vector<std::string>{
                            "open mailto:a@example.com", "open https://example.com/?q=$(id)",
                            "notification is_permission_granted |-",
                            "notification notify Muse finished|x is done.", "restart"}));
  EXPECT_EQ(call("plugin:app|version").json, "\"0.14.8\"");
  EXPECT_EQ(call("plugin:app|name").json, "\"Ostravine\"");
  EXPECT_EQ(call("plugin:app|identifier").json, "\"dev.ostravine.desktop\"");
  EXPECT_EQ(call("plugin:app|version", json::object(), "ostravine://app.localhost/index.html").json,
            "\"0.14.8\"");
}

TEST_F(Router, EventsReachTheListeningDocumentOnly) {
  // listen answers the new listener id as JSON text; it is parsed with std::stoi further down for
  // unlisten.
  const auto id =
      call("plugin:event|listen",
           {{"event", "varquel://zoom"}, {"handler", 3}, {"target", {{"kind", "Any"}}}});
  ASSERT_TRUE(id.ok) << id.error;
  ASSERT_TRUE(
      call("plugin:event|listen", {{"event", "window://resized"},
                                   {"handler", 4},
                                   {"target", {{"kind", "WebviewWindow"}, {"label", "main"}}}})
          .ok);
  // The emit reaches only the listener with target Any, through one eval in main. The script
  // carries the listening document and handler number as "doc1",3, plus the JSON payload.
  EXPECT_TRUE(call("plugin:event|emit", {{"event", "varquel://zoom"}, {"payload", "in"}}).ok);
  ASSERT_EQ(host.evals.size(), 1u);
  EXPECT_EQ(host.evals[0].first, "main");
  const std::string& script = host.evals[0].second;
  EXPECT_NE(script.find("\"doc1\",3,"), std::string::npos) << script;
  EXPECT_NE(script.find("\"payload\":\"in\""), std::string::npos) << script;

  // Reaches the listener that targets the WebviewWindow main, handler 4. A window named second has
  // no listener, so no eval runs for it.
  router.emit_to_window("main", fw::kWindowResizedEvent, R"({"width":900,"height":600})");
  ASSERT_EQ(host.evals.size(), 2u);
  EXPECT_NE(host.evals[1].second.find(",4,"), std::string::npos);
  router.emit_to_window("second", fw::kWindowResizedEvent, "{}");
  EXPECT_EQ(host.evals.size(), 2u);

  // A payload cannot break out of the delivery script.
  EXPECT_TRUE(
      call("plugin:event|emit_to",
           {{"target", "main"}, {"event", "varquel://zoom"}, {"payload", "\");alert(1);(\"\u2028"}})
          .ok);
  ASSERT_EQ(host.evals.size(), 3u);
  EXPECT_NE(host.evals[2].second.find(R"("payload":"\");alert(1);(\"\u2028"})"), std::string::npos)
      << host.evals[2].second;
  EXPECT_EQ(host.evals[2].second.find("\xe2\x80\xa8"), std::string::npos);

  // After unlisten the same emit produces no eval.
  EXPECT_TRUE(
      call("plugin:event|unlisten", {{"event", "varquel://zoom"}, {"eventId", std::stoi(id.json)}})
          .ok);
  EXPECT_TRUE(call("plugin:event|emit", {{"event", "varquel://zoom"}, {"payload", "out"}}).ok);
  EXPECT_EQ(host.evals.size(), 3u);

  // A new document of the window drops the listeners of the one before it.
  ASSERT_TRUE(call("plugin:event|listen", {{"event", "other"}, {"handler", 1}},
                   "http://127.0.0.1:3137/", "main", true, "doc2")
                  .ok);
  router.emit_to_window("main", fw::kWindowResizedEvent, "{}");
  EXPECT_EQ(host.evals.size(), 3u);
}

TEST(IpcCommands, GrantedCommandsNotCarriedOutHere) {
  // Table over the generated capability set, with no router involved.
  const fw::CapabilityTable table(&generated::kCapabilities);
  std::vector<std::string> unsupported;
  // Collects granted commands the router flags as unsupported, such as create_channel refused
  // earlier.
  for (std::string_view c : table.commands()) {
    if (fw::is_unsupported_command(c)) unsupported.emplace_back(c);
  }
  // Everything the web client sends is carried out.
  for (const char* c : {"plugin:window|minimize",
                        "plugin:window|toggle_maximize",
                        "plugin:window|close",
                        "plugin:window|destroy",
                        "plugin:window|start_dragging",
                        "plugin:window|is_maximized",
                        "plugin:webview|set_webview_zoom",
                        "plugin:opener|open_url",
                        "plugin:notification|is_permission_granted",
                        "plugin:notification|request_permission",
                        "plugin:notification|notify",
                        "plugin:process|restart",
                        "plugin:resources|close",
                        "plugin:event|listen",
                        "plugin:event|unlisten",
                        "plugin:event|emit",
                        "plugin:event|emit_to",
                        "plugin:app|version",
                        "plugin:app|name",
                        "plugin:app|identifier"}) {
    // None of the commands the web client sends may be flagged unsupported.
    EXPECT_FALSE(fw::is_unsupported_command(c)) << c;
  }
  // And every command the router carries out is one the capability set grants.
  std::string list;
  for (const auto& c : unsupported) list += c + " ";
  // Lists the unsupported commands as a property in the test report.
  RecordProperty("unsupported", list);
  // The capability set grants at least one command the router refuses on this platform.
  EXPECT_FALSE(unsupported.empty());
  // Each command in the table that is not flagged unsupported must be granted by grants().
  for (std::string_view c : table.commands()) {
    if (!fw::is_unsupported_command(c)) {
      EXPECT_TRUE(table.grants(c)) << c;
    }
  }
}

}  // namespace
