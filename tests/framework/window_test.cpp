// Integration tests with real windows and webviews (run under Xvfb).
#include "framework/window.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <thread>

#include "framework/csp.hpp"
#include "framework/plugins/opener.hpp"
#include "harness.hpp"

using namespace fwtest;

namespace {

// A data: page written out literally (no '#', '%' or '?').
std::string page(const std::string& html) { return "data:text/html," + html; }

// Parsing both sides lets comparisons ignore key order and spacing in the page's JSON; parse
// throws on text that is not JSON.
nlohmann::json js(const std::string& text) { return nlohmann::json::parse(text); }

bool has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Appends "resource dropped" to the shared log when the app releases its resource entries, so
// tests can see where that falls among other events. The log is held by reference and must outlive
// the app's resources.
class DropLog : public fw::ResourceEntry {
 public:
  explicit DropLog(std::vector<std::string>& log) : log_(log) {}
  ~DropLog() override { log_.push_back("resource dropped"); }

 private:
  std::vector<std::string>& log_;
};

}  // namespace

// The main page reports ['first','then','page'], the iframe reports through the raw WebKit
// handler, and after both have arrived the window moves to a second page that reports again before
// the window is closed.
TEST(Window, InitScriptsRunBeforeThePagesScriptsInTheMainFrameOnly) {
  Harness h;
  std::vector<std::string> main_bodies, frame_bodies;
  const std::string second = page("<script>window.__order.push('second'); " +
                                  report("{order: window.__order}") + "</script>");
  // Every reply is resolved at once; bodies are sorted by whether they came from the main frame.
  h.on_message = [&](fw::App& app, const fw::ScriptMessage& m, fw::ScriptReply reply) {
    reply.resolve_json("null");
    (m.main_frame ? main_bodies : frame_bodies).push_back(m.body);
    // The navigation waits for both reports from the first document, so neither is lost by
    // replacing that document early.
    if (main_bodies.size() == 1 && frame_bodies.size() == 1) {
      (void)app.get_window("w")->navigate(second);
    }
    // The second main-frame report closes the only window, which ends the run.
    if (main_bodies.size() == 2) (void)app.get_window("w")->close();
  };
  // The child posts through window.webkit.messageHandlers directly because it checks that the
  // bridge function is absent in subframes.
  const std::string child =
      "data:text/html,<script>window.webkit.messageHandlers.test.postMessage({child: true, "
      "init: typeof window.__order, post: typeof window.__ostravine_post})</script>";
  auto result = h.run([&](fw::App& app) -> fw::Status {
    auto w = fw::WindowBuilder("w", page("<script>window.__order.push('page'); " +
                                         report("{order: window.__order}") +
                                         "</script><iframe src=\"" + child + "\"></iframe>"))
                 .initialization_script("window.__order = ['first'];")
                 .initialization_script("window.__order.push('then');")
                 .build(app);
    // A failed build becomes the setup hook's failure, which ends the run with that error.
    return w ? fw::Status() : fw::Status(w.error());
  });
  ASSERT_TRUE(result.ok()) << result.error().message;
  ASSERT_FALSE(h.timed_out);
  ASSERT_EQ(main_bodies.size(), 2u);
  // Both initialization scripts ran, in the order they were added, before the page's own script.
  EXPECT_EQ(js(main_bodies[0]), js(R"({"order":["first","then","page"]})"));
  // The scripts run again for the new document, so the second page starts from a fresh array.
  EXPECT_EQ(js(main_bodies[1]), js(R"({"order":["first","then","second"]})"));
  ASSERT_EQ(frame_bodies.size(), 1u);
  // typeof yields "undefined" for both: neither the initialization scripts nor the bridge reached
  // the iframe.
  EXPECT_EQ(js(frame_bodies[0]), js(R"({"child":true,"init":"undefined","post":"undefined"})"));
}

// The first page's report makes the shell navigate to the second; the second tries its own refused
// navigation and reports 400 ms later, then the shell tries a refused one and reports via eval,
// and that report closes the window.
TEST(Window, NavigationHandlerSeesPageAndShellNavigationsAndCanRefuse) {
  Harness h;
  std::vector<std::string> seen;
  std::vector<std::string> bodies;
  const std::string first = page("<script>" + report("{step: 'first'}") + "</script>");
  const std::string second =
      page("<script>" + report("{step: 'second'}") +
           "location.href = 'data:text/html,refuse-me-page';"
           "setTimeout(function () { " +
           report("{step: 'stayed', href: location.href.slice(0, 20)}") + " }, 400);</script>");
  h.on_message = [&](fw::App& app, const fw::ScriptMessage& m, fw::ScriptReply reply) {
    reply.resolve_json("null");
    bodies.push_back(m.body);
    auto w = app.get_window("w");
    // A shell-initiated navigation, which the handler also sees (second entry of seen).
    if (has(m.body, "first")) (void)w->navigate(second);
    // Once the page's own navigation has been refused, a shell navigation with the same prefix is
    // tried, and eval then reports the address of whatever document is current.
    if (has(m.body, "stayed")) {
      (void)w->navigate("data:text/html,refuse-me-shell");
      (void)w->eval(report("{step: 'after', href: location.href.slice(0, 20)}"));
    }
    if (has(m.body, "after")) (void)w->close();
  };
  auto result = h.run([&](fw::App& app) -> fw::Status {
    auto w = fw::WindowBuilder("w", first)
                 .on_navigation([&](const std::string& url) {
                   // The handler is always expected on the main thread.
                   EXPECT_TRUE(fw::App::on_main_thread());
                   seen.push_back(url);
                   // Returning false refuses the navigation; rfind with position 0 tests for the
                   // prefix, so both refuse-me URLs are refused and first and second load.
                   return url.rfind("data:text/html,refuse-me", 0) != 0;
                 })
                 .build(app);
    return w ? fw::Status() : fw::Status(w.error());
  });
  ASSERT_TRUE(result.ok()) << result.error().message;
  ASSERT_FALSE(h.timed_out);
  // The initial load counts as a navigation too, so seen begins with first.
  EXPECT_EQ(seen, (std::vector<std::string>{first, second, "data:text/html,refuse-me-page",
                                            "data:text/html,refuse-me-shell"}));
  // Slicing 20 characters gives the 15 of "data:text/html," plus "<scri" from the second page's
  // markup, which shows the second page is still the one loaded.
  const std::string still = R"("href":"data:text/html,<scri")";
  // Four reports: first, second, stayed and after.
  ASSERT_EQ(bodies.size(), 4u);
  EXPECT_TRUE(has(bodies[2], still)) << bodies[2];
  EXPECT_TRUE(has(bodies[3], still)) << bodies[3];
}

// The configured policy is written into the first data: page as a meta element; an initialization
// script reports policy violations and, on DOMContentLoaded, the meta content and whether the
// inline script ran.
TEST(Window, CspGoesIntoTheDataFirstPageOnly) {
  Harness h;
  const std::string csp = "default-src 'self'; style-src 'unsafe-inline'";
  h.context.config.csp = csp;
  const std::string first = page("<title>t</title><script>window.__inline = 1;</script>x");
  const std::string second = page("<script>window.__inline = 2;</script>y");
  std::vector<std::string> seen, bodies, violations;
  bool navigated = false;
  h.on_message = [&](fw::App& app, const fw::ScriptMessage& m, fw::ScriptReply reply) {
    reply.resolve_json("null");
    // Violation reports and DOMContentLoaded reports are kept apart by the word "violation" in the
    // body.
    if (has(m.body, "violation")) violations.push_back(m.body);
    if (!has(m.body, "violation")) bodies.push_back(m.body);
    // The second page is requested once the first has reported both; later reports of the first
    // document would be refused as coming from a page being replaced.
    if (bodies.size() == 1 && !violations.empty() && !navigated) {
      navigated = true;
      (void)app.get_window("w")->navigate(second);
    }
    // The second page's DOMContentLoaded report ends the test.
    if (bodies.size() == 2) (void)app.get_window("w")->close();
  };
  // Init scripts are not subject to the page's policy, so they can report on it.
  const std::string probe =
      "document.addEventListener('securitypolicyviolation', function (e) { " +
      report("{violation: e.violatedDirective, doc: location.href.slice(0, 30)}") +
      " });"
      "document.addEventListener('DOMContentLoaded', function () { var m = "
      "document.querySelector('meta[http-equiv]'); " +
      report("{meta: m ? m.content : null, inline: window.__inline || 0}") + " });";
  auto result = h.run([&](fw::App& app) -> fw::Status {
    auto w = fw::WindowBuilder("w", first)
                 .initialization_script(probe)
                 .on_navigation([&](const std::string& url) {
                   seen.push_back(url);
                   return true;
                 })
                 .build(app);
    return w ? fw::Status() : fw::Status(w.error());
  });
  ASSERT_TRUE(result.ok()) << result.error().message;
  ASSERT_FALSE(h.timed_out);
  ASSERT_EQ(bodies.size(), 2u);
  // meta equals the configured policy, and inline 0 means window.__inline was never set, so the
  // first page's inline script was blocked.
  EXPECT_EQ(js(bodies[0]),
            js(R"({"meta":"default-src 'self'; style-src 'unsafe-inline'","inline":0})"));
  // No policy is inserted into later pages. (WebKit lets a data: document reached from the
  // first one inherit its policy, so the second page's inline script state is WebKit's matter.)
  EXPECT_EQ(js(bodies[1])["meta"], nullptr);
  // The first page's inline script was blocked by the policy (a violation on the second page, by
  // the inherited policy, may or may not be reported before the window closes).
  ASSERT_GE(violations.size(), 1u);
  // The blocked inline script is reported under script-src-elem.
  EXPECT_EQ(js(violations[0])["violation"], "script-src-elem");
  // The violating document's address starts with the percent-encoded meta element, so the meta was
  // placed at the front of the first page's markup.
  EXPECT_EQ(js(violations[0])["doc"], "data:text/html,%3Cmeta%20http-");
  // Two navigations: the rewritten first page and the second page unchanged.
  ASSERT_EQ(seen.size(), 2u);
  // The webview reports the rewritten first page exactly as with_csp_meta wrote it.
  EXPECT_EQ(seen[0], fw::with_csp_meta(first, csp).value());
  EXPECT_EQ(seen[1], second);
}

// window.open and a click on a target=_blank link must both go to the new-window handler, in that
// order, and denying them must leave the window count at one.
TEST(Window, NewWindowRequestsReachTheHandlerAndOpenNothing) {
  Harness h;
  std::vector<std::string> requested;
  // A copy of the App handle kept after the setup hook returns, for the handler's later calls.
  std::optional<fw::App> running;
  auto result = h.run([&](fw::App& app) -> fw::Status {
    running = app;
    auto w = fw::WindowBuilder(
                 "w", page("<a id=l target=_blank href='https://example.invalid/link'>l</a>"
                           "<script>window.open('https://example.invalid/open');"
                           "document.getElementById('l').click();</script>"))
                 .on_new_window([&](const std::string& url, const fw::WindowFeatures&) {
                   EXPECT_TRUE(fw::App::on_main_thread());
                   requested.push_back(url);
                   // The close waits for the second request, after the check that denying created
                   // no window.
                   if (requested.size() == 2) {
                     EXPECT_EQ(running->windows().size(), 1u);
                     (void)running->get_window("w")->close();
                   }
                   return fw::NewWindowResponse::Deny;
                 })
                 .build(app);
    return w ? fw::Status() : fw::Status(w.error());
  });
  ASSERT_TRUE(result.ok()) << result.error().message;
  ASSERT_FALSE(h.timed_out);
  EXPECT_EQ(requested, (std::vector<std::string>{"https://example.invalid/open",
                                                 "https://example.invalid/link"}));
}

// A worker thread started from the first report calls set_decorations and navigate on its own copy
// of the Window; both must take effect and the navigation handler must still run on the main
// thread.
TEST(Window, RequestsFromAnotherThreadAreCarriedOutOnTheMainThread) {
  Harness h;
  std::vector<std::string> seen;
  std::vector<bool> on_main;
  std::thread worker;
  fw::Status decorations_status = fw::Status::failure("not called");
  fw::Status navigate_status = fw::Status::failure("not called");
  std::atomic<bool> worker_done{false};
  bool decorated_after = true;
  const std::string target = page("<script>" + report("{step: 'target'}") + "</script>");
  h.on_message = [&](fw::App& app, const fw::ScriptMessage& m, fw::ScriptReply reply) {
    reply.resolve_json("null");
    fw::Window w = *app.get_window("w");
    if (has(m.body, "start")) {
      // The window handle is captured by value; the statuses and flag are captured by reference
      // and read after the run.
      worker = std::thread([&, w] {
        decorations_status = w.set_decorations(false);
        navigate_status = w.navigate(target);
        worker_done = true;
      });
    } else if (has(m.body, "target")) {
      decorated_after = w.is_decorated();
      (void)w.close();
    }
  };
  auto result = h.run([&](fw::App& app) -> fw::Status {
    auto w = fw::WindowBuilder("w", page("<script>" + report("{step: 'start'}") + "</script>"))
                 .on_navigation([&](const std::string& url) {
                   seen.push_back(url);
                   on_main.push_back(fw::App::on_main_thread());
                   return true;
                 })
                 .build(app);
    return w ? fw::Status() : fw::Status(w.error());
  });
  // The worker is joined before any assertion, because a joinable std::thread that is destroyed
  // ends the program, and the worker writes to locals of this test.
  if (worker.joinable()) worker.join();
  ASSERT_TRUE(result.ok()) << result.error().message;
  ASSERT_FALSE(h.timed_out);
  // Atomic because it is written on the worker and read here.
  ASSERT_TRUE(worker_done);
  EXPECT_TRUE(decorations_status.ok());
  EXPECT_TRUE(navigate_status.ok());
  EXPECT_FALSE(decorated_after);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1], target);
  // Both the initial load and the worker's navigation were handled on the main thread.
  EXPECT_EQ(on_main, (std::vector<bool>{true, true}));
}

// A Window handle copied out of the setup hook stays usable after its window is destroyed, and
// every request through it fails.
TEST(Window, RequestsToADestroyedWindowFail) {
  Harness h;
  std::optional<fw::Window> kept;
  auto result = h.run([&](fw::App& app) -> fw::Status {
    auto w = fw::WindowBuilder("w", "about:blank").build(app);
    if (!w) return w.error();
    kept = *w;
    // A second window with a label already in use is refused.
    EXPECT_FALSE(fw::WindowBuilder("w", "about:blank").build(app).ok());  // label in use
    EXPECT_FALSE(fw::WindowBuilder("x", "not a url").build(app).ok());
    // A relative path is refused while the window is alive, and about:blank is accepted at build,
    // so the later failures come from destruction and not from the URL.
    EXPECT_FALSE(w->navigate("relative/path").ok());
    (void)w->destroy();
    return {};
  });
  ASSERT_TRUE(result.ok()) << result.error().message;
  ASSERT_TRUE(kept);
  EXPECT_FALSE(kept->alive());
  EXPECT_FALSE(kept->navigate("about:blank").ok());
  EXPECT_FALSE(kept->set_decorations(true).ok());
}

TEST(App, WindowEventHookSeesEveryWindowsDestructionThenCleanupRuns) {
  Harness h;
  std::vector<std::string> log;
  // "one" is closed by request, logging close requested then destroyed; its Destroyed event
  // destroys "two" directly, which logs no close request, and with no window left the run ends
  // with 0 and resources are dropped.
  h.builder.on_window_event([&](const fw::Window& w, const fw::WindowEvent& e) {
    if (e.kind == fw::WindowEventKind::CloseRequested)
      log.push_back(w.label() + " close requested");
    if (e.kind == fw::WindowEventKind::Destroyed) {
      log.push_back(w.label() + " destroyed");
      EXPECT_FALSE(w.alive());
      // With "one" gone, destroy "two" without a close request: the last window ends the run.
      if (w.label() == "one") (void)h.app->get_window("two")->destroy();
    }
  });
  h.on_message = [&](fw::App& app, const fw::ScriptMessage& m, fw::ScriptReply reply) {
    reply.resolve_json("null");
    // The report from "two" only gets a reply.
    if (has(m.body, "one")) (void)app.get_window("one")->close();
  };
  auto result = h.run([&](fw::App& app) -> fw::Status {
    app.resources().add(std::make_shared<DropLog>(log));
    for (const char* label : {"one", "two"}) {
      auto w = fw::WindowBuilder(
                   label, page("<script>" + report(std::string("'") + label + "'") + "</script>"))
                   .build(app);
      if (!w) return w.error();
    }
    return {};
  });
  ASSERT_TRUE(result.ok()) << result.error().message;
  ASSERT_FALSE(h.timed_out);
  EXPECT_EQ(*result, 0);
  // The resource is dropped after the last window is gone.
  EXPECT_EQ(log, (std::vector<std::string>{"one close requested", "one destroyed", "two destroyed",
                                           "resource dropped"}));
}

namespace {
// Logs its setup and on_exit calls so tests can order them against the app's other steps.
class ExitProbe : public fw::Plugin {
 public:
  explicit ExitProbe(std::vector<std::string>& log) : log_(log) {}
  std::string name() const override { return "probe"; }
  fw::Status setup(fw::App&, fw::Extensions&) override {
    log_.push_back("plugin setup");
    return {};
  }
  void on_exit(fw::App&) override { log_.push_back("plugin exit"); }

 private:
  std::vector<std::string>& log_;
};
}  // namespace

// The exit code comes from a call made on another thread, and the log fixes the order of plugin
// setup, hook, resource release, plugin exit and window destruction.
TEST(App, ExitFromAnotherThreadClearsResourcesAndReturnsTheCode) {
  Harness h;
  std::vector<std::string> log;
  std::thread worker;
  h.builder.plugin(std::make_unique<ExitProbe>(log));
  h.builder.on_window_event([&](const fw::Window& w, const fw::WindowEvent& e) {
    if (e.kind == fw::WindowEventKind::Destroyed) log.push_back(w.label() + " destroyed");
  });
  auto result = h.run([&](fw::App& app) -> fw::Status {
    log.push_back("setup");
    app.resources().add(std::make_shared<DropLog>(log));
    auto w = fw::WindowBuilder("w", "about:blank").build(app);
    if (!w) return w.error();
    // The App handle is copied into the worker, which asks for exit from off the main thread.
    worker = std::thread([app] { app.exit(7); });
    return {};
  });
  // Joined before the assertions, as the worker may still be running when run() returns.
  worker.join();
  ASSERT_TRUE(result.ok()) << result.error().message;
  EXPECT_EQ(*result, 7);
  // Plugin setup runs before the hook, resources are released before the plugin's on_exit, and the
  // window is destroyed last.
  EXPECT_EQ(log, (std::vector<std::string>{"plugin setup", "setup", "resource dropped",
                                           "plugin exit", "w destroyed"}));
}

// A failing setup hook turns run() into an error carrying the hook's message with a fixed prefix,
// and resources added before the failure are still dropped.
TEST(App, SetupHookErrorEndsTheRun) {
  Harness h;
  std::vector<std::string> log;
  auto result = h.run([&](fw::App& app) -> fw::Status {
    app.resources().add(std::make_shared<DropLog>(log));
    return fw::Status::failure("boom");
  });
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message, "Failed to setup app: boom");
  EXPECT_EQ(log, (std::vector<std::string>{"resource dropped"}));
}

// The fwtest scheme serves a page that asks the host three times (answered from a thread,
// rejected, never answered) and fetches two more scheme paths; the combined results are reported,
// then the host dispatches an event that the page reports back.
TEST(Extensions, RepliesSchemesAndEvents) {
  Harness h;
  std::vector<std::string> bodies;
  std::vector<fw::SchemeRequest> requests;
  std::vector<std::thread> workers;
  h.context.extensions.push_back([&](fw::Extensions& ext) {
    (void)ext.uri_scheme("fwtest", [&](const fw::SchemeRequest& req, fw::SchemeResponder res) {
      requests.push_back(req);
      if (req.path == "/index.html") {
        res.respond(
            {200,
             "text/html",
             {},
             "<script>"
             "window.addEventListener('shell-event', function (e) { " +
                 report("{event: e.detail}") +
                 " });"
                 "Promise.all(["
                 "  window.__ostravine_post('test', {ask: 'resolve'}),"
                 "  window.__ostravine_post('test', {ask: 'reject'}).catch(function (e) "
                 "{ return 'rejected: ' + e.message; }),"
                 "  window.__ostravine_post('test', {ask: 'drop'}).catch(function (e) "
                 "{ return 'dropped: ' + e.message; }),"
                 "  fetch('/data.txt').then(function (r) { return r.text(); }),"
                 "  fetch('/echo', {method: 'POST', body: 'ping', headers: {'X-Probe': 'p'}})"
                 "    .then(function (r) { return r.status + ' ' + r.headers.get('x-echo') + ' ' + "
                 "r.statusText; }),"
                 "]).then(function (all) { " +
                 report("{results: all}") + " });</script>"});
      } else if (req.path == "/echo") {
        // The page sends X-Probe; finding it under x-probe, as the expected "POST:ping:p"
        // requires, depends on request header names arriving in lower case.
        auto probe = req.headers.find("x-probe");
        // No status text is given; the page still reads "Created" for 201.
        res.respond({201,
                     "text/plain",
                     {{"X-Echo", req.method + ":" + req.body + ":" +
                                     (probe == req.headers.end() ? "" : probe->second)}},
                     ""});
      } else {
        // Answered from another thread.
        workers.emplace_back([res] { res.respond({200, "text/plain", {}, "from the scheme"}); });
      }
    });
  });
  // Every message is expected from the main frame of "w" at the scheme page's address.
  h.on_message = [&](fw::App& app, const fw::ScriptMessage& m, fw::ScriptReply reply) {
    bodies.push_back(m.body);
    EXPECT_TRUE(m.main_frame);
    EXPECT_EQ(m.window_label, "w");
    EXPECT_EQ(m.page_uri, "fwtest://app/index.html");
    if (has(m.body, "results")) {
      reply.resolve_json("null");
      (void)app.get_window("w")->eval(
          "window.dispatchEvent(new CustomEvent('shell-event', {detail: {n: 1}}));");
    } else if (has(m.body, "event")) {
      reply.resolve_json("null");
      (void)app.get_window("w")->close();
    } else if (has(m.body, "resolve")) {
      // The reply is copied into a thread and resolved after this handler has returned.
      workers.emplace_back([reply] { reply.resolve_json(R"({"answer":[1,"two"]})"); });
    } else if (has(m.body, "reject")) {
      // The page sees the rejection as an Error whose message is this text.
      reply.reject("refused here");
    }
    // "drop": the reply goes away unanswered.
  };
  auto result = h.run([&](fw::App& app) -> fw::Status {
    auto w = fw::WindowBuilder("w", "fwtest://app/index.html").build(app);
    return w ? fw::Status() : fw::Status(w.error());
  });
  // Scheme and reply workers are joined before assertions and before the vectors they were created
  // in go away.
  for (auto& t : workers) t.join();
  ASSERT_TRUE(result.ok()) << result.error().message;
  ASSERT_FALSE(h.timed_out);
  // Three asks, then the results, then the event.
  ASSERT_EQ(bodies.size(), 5u);
  // Promise.all keeps the array's order whatever order the answers arrived in; the unanswered ask
  // rejects with "no reply".
  EXPECT_EQ(js(bodies[3]),
            js(R"({"results":[{"answer":[1,"two"]},"rejected: refused here",)"
               R"("dropped: no reply","from the scheme","201 POST:ping:p Created"]})"));
  EXPECT_EQ(js(bodies[4]), js(R"({"event":{"n":1}})"));
  // Three requests: the page, /data.txt and /echo.
  ASSERT_EQ(requests.size(), 3u);
  auto data = std::find_if(requests.begin(), requests.end(),
                           [](const fw::SchemeRequest& r) { return r.path == "/data.txt"; });
  ASSERT_NE(data, requests.end());
  EXPECT_EQ(data->uri, "fwtest://app/data.txt");
  EXPECT_EQ(data->method, "GET");
  EXPECT_EQ(data->window_label, "w");
}

namespace {
// Hands the setup hook the Extensions object of the run.
class KeepExtensions : public fw::Plugin {
 public:
  // Plugins are set up before the setup hook, so the pointer is set by the time the hook reads it.
  explicit KeepExtensions(fw::Extensions*& out) : out_(out) {}
  std::string name() const override { return "keep"; }
  fw::Status setup(fw::App&, fw::Extensions& ext) override {
    out_ = &ext;
    return {};
  }

 private:
  fw::Extensions*& out_;
};
}  // namespace

// Before any window exists, duplicate names and malformed scheme names are refused while new
// registrations succeed; once the first window is built, init scripts and message handlers can no
// longer be added.
TEST(Extensions, DuplicatesAreRefusedAndRegistrationClosesWithTheFirstWindow) {
  Harness h;
  fw::Extensions* ext = nullptr;
  h.builder.plugin(std::make_unique<KeepExtensions>(ext));
  auto result = h.run([&](fw::App& app) -> fw::Status {
    EXPECT_TRUE(ext->init_script("void 0;").ok());
    // Refused because the harness has already registered a handler named "test".
    EXPECT_FALSE(ext->script_message_handler("test", {}).ok());  // the harness's name
    EXPECT_TRUE(ext->uri_scheme("fwdup", {}).ok());
    EXPECT_FALSE(ext->uri_scheme("fwdup", {}).ok());
    // A scheme name containing a space is refused.
    EXPECT_FALSE(ext->uri_scheme("bad scheme", {}).ok());
    auto w = fw::WindowBuilder("w", "about:blank").build(app);
    if (!w) return w.error();
    // Building the first window closes registration.
    EXPECT_FALSE(ext->init_script("void 0;").ok());
    EXPECT_FALSE(ext->script_message_handler("late", {}).ok());
    (void)w->close();
    return {};
  });
  ASSERT_TRUE(result.ok()) << result.error().message;
}

TEST(Opener, PageScriptHandsNewTabAndModifiedClicksToTheSystemHandler) {
  Harness h;
  h.builder.plugin(fw::opener::init());
  std::string body;
  // The single report holds all click results; it closes the window.
  h.on_message = [&](fw::App& app, const fw::ScriptMessage& m, fw::ScriptReply reply) {
    reply.resolve_json("null");
    body = m.body;
    (void)app.get_window("w")->close();
  };
  // Each case clicks a link with the given modifiers; the page's own window listener (added
  // after the opener's) records what reached the host and whether the click was cancelled, and
  // cancels every click so that no link is followed.
  const std::string html = R"HTML(<body>
<a id=blank target=_blank href='https://example.invalid/a'>a</a>
<a id=upper target=_BLANK href='http://example.invalid/b'>b</a>
<a id=plain href='https://example.invalid/c'><span id=inner>c</span></a>
<a id=mail target=_blank href='mailto:someone@example.invalid'>m</a>
<a id=tel target=_blank href='tel:+420123'>t</a>
<a id=ftp target=_blank href='ftp://example.invalid/'>f</a>
<a id=js target=_blank href='javascript:void(0)'>j</a>
<a id=cancelled target=_blank href='https://example.invalid/d'>d</a>
<span id=nolink>n</span>
<script>
var invoked = [];
window.__DESKTOP_HOST__ = { invoke: function (cmd, args) { invoked.push(cmd + ' ' + args.url); return Promise.resolve(); } };
document.getElementById('cancelled').addEventListener('click', function (e) { e.preventDefault(); });
var results = [];
window.addEventListener('click', function (e) { results.push([e.target.id, e.defaultPrevented, invoked.length ? invoked.pop() : '']); e.preventDefault(); });
var cases = [
  ['blank', {}], ['upper', {}], ['plain', {}], ['plain', {ctrlKey: true}], ['inner', {shiftKey: true}],
  ['blank', {metaKey: true}], ['blank', {altKey: true}], ['blank', {button: 1}],
  ['mail', {}], ['tel', {}], ['ftp', {}], ['js', {}], ['cancelled', {}], ['nolink', {ctrlKey: true}]
];
cases.forEach(function (c) {
  var init = Object.assign({bubbles: true, cancelable: true, button: 0}, c[1]);
  document.getElementById(c[0]).dispatchEvent(new MouseEvent('click', init));
});
window.__ostravine_post('test', results);
</script>)HTML";
  // The page runs all cases during load and posts the results through the bridge.
  auto result = h.run([&](fw::App& app) -> fw::Status {
    auto w = fw::WindowBuilder("w", page(html)).build(app);
    return w ? fw::Status() : fw::Status(w.error());
  });
  ASSERT_TRUE(result.ok()) << result.error().message;
  ASSERT_FALSE(h.timed_out);
  // Each entry handled by the opener records this command prefix followed by the link's URL.
  const std::string open = "plugin:opener|open_url ";
  // Read from the table: a target=_blank link (either letter case) or a ctrl or shift click on any
  // link or its child is handed over and cancelled for http, https, mailto and tel, while meta,
  // alt or middle-button clicks, ftp and javascript links, already cancelled clicks and clicks
  // outside links are left alone.
  const std::string expected =
      "["
      R"(["blank",true,")" +
      open +
      R"(https://example.invalid/a"],)"
      R"(["upper",true,")" +
      open +
      R"(http://example.invalid/b"],)"
      R"(["plain",false,""],)"
      R"(["plain",true,")" +
      open +
      R"(https://example.invalid/c"],)"
      R"(["inner",true,")" +
      open +
      R"(https://example.invalid/c"],)"
      R"(["blank",false,""],)"
      R"(["blank",false,""],)"
      R"(["blank",false,""],)"
      R"(["mail",true,")" +
      open +
      R"(mailto:someone@example.invalid"],)"
      R"(["tel",true,")" +
      open +
      R"(tel:+420123"],)"
      R"(["ftp",false,""],)"
      R"(["js",false,""],)"
      R"(["cancelled",true,""],)"
      R"(["nolink",false,""]])";
  // Compared as parsed JSON so spacing in the page's output does not matter.
  EXPECT_EQ(js(body), js(expected));
}

// The probe is run in a child process so that its restart cannot replace the test process.
TEST(App, RestartRunsTheCleanupThenExecutesTheProgramAgain) {
  std::string dir_template =
      (std::filesystem::temp_directory_path() / "fw-restart-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place, so the buffer of dir_template becomes the directory's
  // path.
  ASSERT_NE(mkdtemp(dir_template.data()), nullptr);
  const std::string log = dir_template + "/log";
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // _exit is reached only if execl fails, and leaves the child without running the test
    // process's exit handlers.
    execl(FW_RESTART_PROBE, FW_RESTART_PROBE, log.c_str(), "a b", "c", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // The exit status is only read after a normal exit has been confirmed.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 3);
  std::ifstream in(log);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string p = std::to_string(pid);
  // With pid p, the log reads run1, then the cleanup line from the resource entry, then run2 with
  // the same pid and the arguments "a b" and "c" joined by spaces.
  EXPECT_EQ(text, "run1 " + p + " a b c\ncleanup\nrun2 " + p + " a b c\n");
  std::filesystem::remove_all(dir_template);
}

// Configured windows are created before the setup hook unless create is false, a relative URL
// resolves against the app URL base, and the default window icon is installed under the app
// identifier.
TEST(App, ConfigurationWindowsAndTheDefaultIcon) {
  Harness h;
  fw::WindowConfig made;
  made.label = "made";
  made.url = "/page.html";
  made.title = "Made";
  fw::WindowConfig skipped;
  skipped.label = "skipped";
  skipped.create = false;
  h.context.config.windows = {made, skipped};
  // 16 × 16 × 4 = 1024 bytes, every one set to 200.
  h.context.default_window_icon = fw::Icon{16, 16, std::vector<std::uint8_t>(16 * 16 * 4, 200)};
  h.context.extensions.push_back([](fw::Extensions& ext) {
    (void)ext.uri_scheme("fwcfg", [](const fw::SchemeRequest& req, fw::SchemeResponder res) {
      res.respond({200, "text/html", {}, "<script>" + report("'" + req.path + "'") + "</script>"});
    });
    ext.app_url_base("fwcfg://app/");
  });
  std::vector<std::string> labels;
  std::string title, icon_name;
  bool icon_found = false;
  h.on_message = [&](fw::App& app, const fw::ScriptMessage& m, fw::ScriptReply reply) {
    reply.resolve_json("null");
    EXPECT_EQ(m.page_uri, "fwcfg://app/page.html");
    EXPECT_EQ(m.body, R"("/page.html")");
    (void)app.get_window("made")->close();
  };
  auto result = h.run([&](fw::App& app) -> fw::Status {
    // The setup hook already sees the configured windows, so labels holds "made" alone.
    for (auto& w : app.windows()) labels.push_back(w.label());
    if (auto w = app.get_window("made")) title = w->title();
    const char* name = gtk_window_get_default_icon_name();
    icon_name = name ? name : "";
    icon_found = gtk_icon_theme_has_icon(gtk_icon_theme_get_for_display(gdk_display_get_default()),
                                         icon_name.c_str());
    return {};
  });
  ASSERT_TRUE(result.ok()) << result.error().message;
  ASSERT_FALSE(h.timed_out);
  EXPECT_EQ(labels, std::vector<std::string>{"made"});
  EXPECT_EQ(title, "Made");
  // The icon name is the identifier the Harness constructor sets, and icon_found shows the theme
  // can find it.
  EXPECT_EQ(icon_name, "dev.ostravine.fwtest");
  EXPECT_TRUE(icon_found);
}

// A relative window URL with no app URL base registered fails the run before the setup hook is
// called.
TEST(App, AnApplicationPageWithoutAnAssetProtocolIsAnError) {
  Harness h;
  fw::WindowConfig entry;
  entry.url = "index.html";
  h.context.config.windows = {entry};
  bool setup_ran = false;
  auto result = h.run([&](fw::App&) -> fw::Status {
    setup_ran = true;
    return {};
  });
  ASSERT_FALSE(result.ok());
  EXPECT_FALSE(setup_ran);
}

// While navigation to /b waits on a held responder, document /a posts through the bridge and is
// rejected; it then reports the outcome through the raw handler, after which /b is answered and
// closes the window.
TEST(Extensions, AMessageFromADocumentBeingReplacedIsRejected) {
  Harness h;
  std::optional<fw::SchemeResponder> held;
  std::vector<std::string> main_bodies, other_bodies;
  h.context.extensions.push_back([&](fw::Extensions& ext) {
    (void)ext.uri_scheme("fwstale", [&](const fw::SchemeRequest& req, fw::SchemeResponder res) {
      if (req.path == "/a") {
        res.respond({200, "text/html", {}, "<script>" + report("'a'") + "</script>"});
        return;
      }
      // The main frame now shows fwstale://two/b as its address while document /a is still the
      // one that runs: it posts through the bridge and reports the outcome directly.
      held = res;
      (void)h.app->get_window("w")->eval(
          "window.__ostravine_post('test', 'late').then("
          "function () { window.webkit.messageHandlers.test.postMessage({late: 'resolved'}); },"
          "function (e) { window.webkit.messageHandlers.test.postMessage({late: e.message}); });");
    });
  });
  h.on_message = [&](fw::App& app, const fw::ScriptMessage& m, fw::ScriptReply reply) {
    reply.resolve_json("null");
    (m.main_frame ? main_bodies : other_bodies).push_back(m.body);
    // The scheme handler for /b keeps the responder instead of answering, leaving /a as the
    // running document.
    if (m.body == R"("a")") (void)app.get_window("w")->navigate("fwstale://two/b");
    // Matches the outcome report from /a; answering the held responder now lets /b load.
    if (has(m.body, "late") && held) {
      held->respond({200, "text/html", {}, "<script>" + report("'b'") + "</script>"});
    }
    if (m.body == R"("b")") (void)app.get_window("w")->close();
  };
  auto result = h.run([&](fw::App& app) -> fw::Status {
    auto w = fw::WindowBuilder("w", "fwstale://one/a").build(app);
    return w ? fw::Status() : fw::Status(w.error());
  });
  ASSERT_TRUE(result.ok()) << result.error().message;
  ASSERT_FALSE(h.timed_out);
  // The bridge post from /a never reached this handler; only the two page reports are main-frame
  // messages.
  EXPECT_EQ(main_bodies, (std::vector<std::string>{R"("a")", R"("b")"}));
  // The raw outcome report from /a arrives with main_frame false and carries the rejection
  // message.
  EXPECT_EQ(other_bodies, std::vector<std::string>{R"({"late":"the page is navigating"})"});
}
