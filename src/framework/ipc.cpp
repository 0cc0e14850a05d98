/*
 * Routes page-to-shell IPC calls and installs them, and the asset protocol, into the running
 * application. IpcRouter::handle takes one message from a window's main frame and checks it in a
 * fixed order: parse, capability check, implemented-command check. It then sends the command
 * either to its own event listener table or to an IpcHost, which carries out window, opener,
 * notification, process and resource work. AppIpcHost is the IpcHost used by the live App.
 * ipc_extension ties the pieces together. It installs the page script as an init script, sends
 * script messages to the router and replies to them, and feeds window resize and destroy events
 * back into the router. Both installers must run before the first window exists, as Extensions
 * requires.
 */
#include "framework/ipc.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>
#include <vector>

#include "framework/app.hpp"
#include "framework/extensions.hpp"
#include "framework/plugins/notification.hpp"
#include "framework/plugins/opener.hpp"
#include "framework/plugins/process.hpp"
#include "framework/window.hpp"

namespace ostravine::generated {
// page_host_script appends "(label);" to this text, so the generated script must end in something
// that can be called with the window label.
extern const std::string_view kPageHostScript;
}

namespace ostravine::fw {
namespace {

using nlohmann::json;

// Returned as a JSON string by plugin:app|framework_version.
constexpr std::string_view kFrameworkVersion = "1.0.0";

// Window commands carried out on the target window.
constexpr std::array<std::string_view, 16> kWindowCommands{
    "minimize",
    "toggle_maximize",
    "internal_toggle_maximize",
    "close",
    "destroy",
    "start_dragging",
    "is_maximized",
    "is_minimized",
    "is_focused",
    "is_decorated",
    "is_visible",
    "is_resizable",
    "title",
    "scale_factor",
    "inner_size",
    "set_webview_zoom",
};

// Every command this router carries out; the other granted commands are not supported here.
constexpr std::array<std::string_view, 40> kImplemented{
    "plugin:app|bundle_type",
    "plugin:app|framework_version",
    "plugin:app|identifier",
    "plugin:app|name",
    "plugin:app|supports_multiple_windows",
    "plugin:app|version",
    "plugin:event|emit",
    "plugin:event|emit_to",
    "plugin:event|listen",
    "plugin:event|unlisten",
    "plugin:notification|is_permission_granted",
    "plugin:notification|notify",
    "plugin:notification|permission_state",
    "plugin:notification|request_permission",
    "plugin:opener|open_url",
    "plugin:process|restart",
    "plugin:resources|close",
    "plugin:webview|set_webview_zoom",
    "plugin:window|close",
    "plugin:window|destroy",
    "plugin:window|get_all_windows",
    "plugin:window|inner_size",
    "plugin:window|internal_toggle_maximize",
    "plugin:window|is_closable",
    "plugin:window|is_decorated",
    "plugin:window|is_focused",
    "plugin:window|is_maximizable",
    "plugin:window|is_maximized",
    "plugin:window|is_minimizable",
    "plugin:window|is_minimized",
    "plugin:window|is_resizable",
    "plugin:window|is_visible",
    "plugin:window|minimize",
    "plugin:window|scale_factor",
    "plugin:window|start_dragging",
    "plugin:window|title",
    "plugin:window|toggle_maximize",
    "plugin:window|is_enabled",
    "plugin:window|is_always_on_top",
    "plugin:window|is_fullscreen",
};

// Event names are 1 to 256 bytes, each a letter, digit or one of '-', '/', ':', '_'. For example,
// "app/ready" passes, while "app ready" and an empty name fail.
bool valid_event_name(std::string_view name) {
  if (name.empty() || name.size() > 256) return false;
  return std::all_of(name.begin(), name.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '-' || c == '/' || c == ':' || c == '_';
  });
}

std::string json_text(const json& j) {
  return j.dump(-1, ' ', true, json::error_handler_t::replace);
}

// A default-constructed target (any = true) means "Any". Otherwise only the label is compared.
struct EventTarget {
  bool any = true;
  std::string label;
};

// id comes from State::next_listener and is what unlisten refers to. handler is the page-side
// number echoed back to the page so it can find its callback.
struct Listener {
  std::uint32_t id;
  std::string event;
  std::string window_label;  // the window whose page listens
  std::string page;          // the listening document
  std::uint32_t handler;
  EventTarget target;
};

// Accepts null (Any), a bare string (that label), {"kind":"Any"}, or an object whose string kind
// is anything else together with a string label. For example, {"kind":"x","label":"main"} yields
// label "main". Other shapes give nullopt, which callers turn into an "invalid target" failure.
std::optional<EventTarget> parse_target(const json& t) {
  if (t.is_null()) return EventTarget{};
  if (t.is_string()) return EventTarget{false, t.get<std::string>()};
  if (!t.is_object()) return std::nullopt;
  const auto kind = t.find("kind");
  if (kind == t.end() || !kind->is_string()) return std::nullopt;
  if (*kind == "Any") return EventTarget{};
  const auto label = t.find("label");
  if (label == t.end() || !label->is_string()) return std::nullopt;
  return EventTarget{false, label->get<std::string>()};
}

}  // namespace

// Linear search of kImplemented. Any command not listed is unsupported, even when the capability
// table grants it.
bool is_unsupported_command(std::string_view command) {
  return std::find(kImplemented.begin(), kImplemented.end(), command) == kImplemented.end();
}

// Router state. A null capabilities table makes every command refused. host is a reference, so its
// lifetime is tied to the router by the deleter in ipc_extension. page_resources holds the ids a
// page may close through plugin:resources|close.
struct IpcRouter::State {
  std::shared_ptr<const CapabilityTable> capabilities;
  Config config;
  PackageInfo package;
  IpcHost& host;
  std::vector<Listener> listeners;
  std::uint32_t next_listener = 1;
  std::set<ResourceId> page_resources;

  // Evaluates a call to window.__DESKTOP_HOST_EVENT__ in each matching listener's window. The call
  // passes the listener's page id, its handler number and {event, id, payload}. The guard on the
  // global means a document without it evaluates to nothing.
  void deliver(std::string_view event, const std::string& payload_json,
               const std::function<bool(const Listener&)>& matches) {
    // Copy first: a page may unlisten while events are delivered.
    std::vector<Listener> targets;
    for (const Listener& l : listeners) {
      if (l.event == event && matches(l)) targets.push_back(l);
    }
    for (const Listener& l : targets) {
      const json event_obj = {
          {"event", l.event}, {"id", l.id}, {"payload", json::parse(payload_json, nullptr, false)}};
      const std::string script = "window.__DESKTOP_HOST_EVENT__&&window.__DESKTOP_HOST_EVENT__(" +
                                 json_text(l.page) + "," + std::to_string(l.handler) + "," +
                                 json_text(event_obj) + ");";
      host.eval(l.window_label, script);
    }
  }

  // Handles listen, unlisten, emit and emit_to for the sender's window and document. Every one of
  // them first requires a valid "event" argument.
  IpcOutcome event_command(std::string_view cmd, const IpcCall& call, const std::string& page,
                           const json& args) {
    const auto event_it = args.find("event");
    if (event_it == args.end() || !event_it->is_string() ||
        !valid_event_name(event_it->get<std::string>())) {
      return IpcOutcome::failure(
          "invalid event name: use only letters, digits, '-', '/', ':' and '_'");
    }
    const std::string event = event_it->get<std::string>();
    if (cmd == "listen") {
      const auto handler = args.find("handler");
      if (handler == args.end() || !handler->is_number_unsigned())
        return IpcOutcome::failure("listen: handler must be a number");
      const auto target = parse_target(args.value("target", json()));
      if (!target) return IpcOutcome::failure("listen: invalid target");
      // A new document of this window: the earlier one's listeners are gone with it.
      std::erase_if(listeners, [&](const Listener& l) {
        return l.window_label == call.window_label && l.page != page;
      });
      // Ids start at 1 and increase per router, so the first listen returns "1" as the JSON reply.
      const std::uint32_t id = next_listener++;
      listeners.push_back(
          {id, event, call.window_label, page, handler->get<std::uint32_t>(), *target});
      return IpcOutcome::value(std::to_string(id));
    }
    if (cmd == "unlisten") {
      const auto id = args.find("eventId");
      if (id == args.end() || !id->is_number_unsigned())
        return IpcOutcome::failure("unlisten: eventId must be a number");
      const auto n = id->get<std::uint32_t>();
      // Matching on the sender's window as well means a page can remove only its own window's
      // listeners. An unknown id still answers null.
      std::erase_if(listeners, [&](const Listener& l) {
        return l.id == n && l.window_label == call.window_label;
      });
      return IpcOutcome::value("null");
    }
    // A missing payload is sent as JSON null.
    const std::string payload = json_text(args.value("payload", json()));
    if (cmd == "emit") {
      // Plain emit ignores the listeners' targets and reaches every listener of the event in every
      // window.
      deliver(event, payload, [](const Listener&) { return true; });
      return IpcOutcome::value("null");
    }
    // emit_to
    const auto target = parse_target(args.value("target", json()));
    if (!target) return IpcOutcome::failure("emit_to: invalid target");
    // Matches when the emit targets Any, when the listener targets Any, or when both name the same
    // label. For example, emit_to "main" reaches listeners whose target is Any or "main", wherever
    // they live.
    deliver(event, payload, [&](const Listener& l) {
      return target->any || l.target.any || l.target.label == target->label;
    });
    return IpcOutcome::value("null");
  }
};

// Aggregate order: empty listener list, listener ids starting at 1, no exposed resources.
IpcRouter::IpcRouter(std::shared_ptr<const CapabilityTable> capabilities, Config config,
                     PackageInfo package, IpcHost& host)
    : state_(new State{
          std::move(capabilities), std::move(config), std::move(package), host, {}, 1, {}}) {}

IpcRouter::~IpcRouter() = default;

// Adding an id twice keeps a single entry, so one close call removes it.
void IpcRouter::expose_resource_to_page(ResourceId rid) { state_->page_resources.insert(rid); }

// Only listeners living in that window receive the event, and only if they listen for Any or for
// that window's own label.
void IpcRouter::emit_to_window(std::string_view window_label, std::string_view event,
                               const std::string& payload_json) {
  state_->deliver(event, payload_json, [&](const Listener& l) {
    return l.window_label == window_label && (l.target.any || l.target.label == window_label);
  });
}

// Drops every listener registered from the window, whatever document registered it.
void IpcRouter::forget_window(std::string_view window_label) {
  std::erase_if(state_->listeners,
                [&](const Listener& l) { return l.window_label == window_label; });
}

// Checks run in this order: main frame, JSON shape, capability verdict, implemented list, then
// dispatch by plugin. A refused command therefore reports the refusal even when it is also
// unsupported.
IpcOutcome IpcRouter::handle(const IpcCall& call) {
  State& s = *state_;
  if (!call.main_frame)
    return IpcOutcome::failure("messages are accepted only from a window's main frame");
  const json body = json::parse(call.body, nullptr, false);
  if (!body.is_object() || !body.contains("cmd") || !body["cmd"].is_string()) {
    return IpcOutcome::failure("malformed message: expected {cmd, args}");
  }
  const std::string cmd = body["cmd"].get<std::string>();
  // Missing args default to an empty object. Present args that are not an object are rejected.
  const json args = body.value("args", json::object());
  if (!args.is_object()) return IpcOutcome::failure(cmd + ": args must be an object");
  // Stays empty when the message carries no page field. Listeners are then recorded with an empty
  // page id.
  std::string page;  // the sending document's id, as host.js sends it
  if (const auto p = body.find("page"); p != body.end()) {
    if (!p->is_string()) return IpcOutcome::failure("malformed message: page must be a string");
    page = p->get<std::string>();
  }

  // The verdict depends on the sending window's label, the main frame's URL and the command.
  const Verdict verdict = s.capabilities
                              ? s.capabilities->check(call.window_label, call.page_url, cmd)
                              : Verdict::CommandRefused;
  if (verdict != Verdict::Allowed) return IpcOutcome::failure(refusal_message(verdict, cmd));
  if (is_unsupported_command(cmd))
    return IpcOutcome::failure(cmd + " is not supported on this platform");

  // Every command that reaches this point is in kImplemented, so it starts with "plugin:" (7
  // characters) and contains '|'. For example, "plugin:window|minimize" gives plugin "window" and
  // name "minimize".
  const auto bar = cmd.find('|');
  const std::string plugin = cmd.substr(7, bar - 7);  // after "plugin:"
  const std::string name = cmd.substr(bar + 1);

  // Window commands default to the sender's window. A string "label" argument lets them act on
  // another window.
  if (plugin == "window" || plugin == "webview") {
    if (name == "get_all_windows")
      return IpcOutcome::value(json_text(json(s.host.window_labels())));
    // These properties are answered with fixed values without looking at any window.
    if (name == "is_closable" || name == "is_maximizable" || name == "is_minimizable" ||
        name == "is_enabled") {
      return IpcOutcome::value("true");
    }
    if (name == "is_always_on_top" || name == "is_fullscreen") return IpcOutcome::value("false");
    std::string label = call.window_label;
    if (const auto l = args.find("label"); l != args.end()) {
      if (!l->is_string()) return IpcOutcome::failure(cmd + ": label must be a string");
      label = l->get<std::string>();
    }
    double number = 0;
    // The zoom factor must be finite and in (0, 10]. For example, 1.5 is accepted, while 0, 11 and
    // NaN are refused. Other commands pass 0.
    if (name == "set_webview_zoom") {
      const auto v = args.find("value");
      if (v == args.end() || !v->is_number())
        return IpcOutcome::failure(cmd + ": value must be a number");
      number = v->get<double>();
      if (!std::isfinite(number) || number <= 0 || number > 10) {
        return IpcOutcome::failure(cmd + ": value must be a zoom factor above 0 and at most 10");
      }
    }
    return s.host.window_command(label, name, number);
  }
  if (plugin == "event") return s.event_command(name, call, page, args);
  if (plugin == "app") {
    // App metadata comes from the Config and is encoded as JSON strings.
    if (name == "version") return IpcOutcome::value(json_text(s.config.version));
    if (name == "name") return IpcOutcome::value(json_text(s.config.product_name));
    if (name == "identifier") return IpcOutcome::value(json_text(s.config.identifier));
    if (name == "framework_version")
      return IpcOutcome::value(json_text(std::string(kFrameworkVersion)));
    // Answered with JSON null.
    if (name == "bundle_type") return IpcOutcome::value("null");  // not an installed bundle
    if (name == "supports_multiple_windows") return IpcOutcome::value("true");
  }
  // open_url is the only opener command in kImplemented, so every opener call is handled as one.
  if (plugin == "opener") {
    const auto url = args.find("url");
    if (url == args.end() || !url->is_string())
      return IpcOutcome::failure(cmd + ": url must be a string");
    if (const auto with = args.find("with"); with != args.end() && !with->is_null()) {
      return IpcOutcome::failure(
          cmd + ": opening with a chosen program is not supported on this platform");
    }
    const std::string text = url->get<std::string>();
    // capabilities is non-null here, because a null table would have been refused by the verdict
    // above.
    if (!s.capabilities->opener_allows(text))
      return IpcOutcome::failure("the opener's scope does not allow this URL");
    return s.host.open_url(text);
  }
  if (plugin == "notification") {
    // notify needs options.title as a string. options.body may be absent, null or a string.
    if (name == "notify") {
      const json options = args.value("options", json::object());
      if (!options.is_object() || !options.contains("title") || !options["title"].is_string()) {
        return IpcOutcome::failure(cmd + ": options.title must be a string");
      }
      std::optional<std::string> body_text;
      if (const auto b = options.find("body"); b != options.end() && !b->is_null()) {
        if (!b->is_string()) return IpcOutcome::failure(cmd + ": options.body must be a string");
        body_text = b->get<std::string>();
      }
      return s.host.notification(name, options["title"].get<std::string>(), body_text);
    }
    // The permission commands take no title or body.
    return s.host.notification(name, {}, std::nullopt);
  }
  if (plugin == "process") {  // restart
    // The reply is null. The restart runs in after, which the message handler calls only once the
    // reply has been handed to the page.
    IpcOutcome out = IpcOutcome::value("null");
    IpcHost* host = &s.host;
    out.after = [host] { host->restart(); };
    return out;
  }
  if (plugin == "resources") {
    // The id must be an unsigned number. It is accepted only if it fits in 32 bits and was exposed
    // to pages. For example, 4294967297 is refused even though casting it would give 1.
    const auto rid = args.find("rid");
    if (rid == args.end() || !rid->is_number_unsigned())
      return IpcOutcome::failure(cmd + ": rid must be a number");
    const auto id = rid->get<std::uint64_t>();
    const auto it = s.page_resources.find(static_cast<ResourceId>(id));
    if (id > UINT32_MAX || it == s.page_resources.end()) {
      return IpcOutcome::failure("resource id " + std::to_string(id) + " not found");
    }
    // The id is erased before the resource is closed, so a second close of the same id fails with
    // "not found". The bool result of close_resource is not used.
    s.page_resources.erase(it);
    s.host.close_resource(static_cast<ResourceId>(id));
    return IpcOutcome::value("null");
  }
  // Reached only for a plugin name that none of the branches above handles.
  return IpcOutcome::failure(cmd + " is not supported on this platform");
}

// For example, label main yields the generated script followed by ("main"); and a newline.
std::string page_host_script(std::string_view window_label) {
  return std::string(generated::kPageHostScript) + "(" + json_text(std::string(window_label)) +
         ");\n";
}

// ---- the running application ----------------------------------------------------------------

namespace {

// IpcHost backed by the live App. Each call looks up the App again through a weak pointer.
class AppIpcHost final : public IpcHost {
 public:
  // Holds the application weakly: the application owns the handlers that own this host.
  explicit AppIpcHost(const App& app) : app_(app.inner()) {}

  // Looks up the window by label and maps Status results to null or a failure with the status
  // message. Query commands answer with JSON values.
  IpcOutcome window_command(std::string_view label, std::string_view command,
                            double number) override {
    const std::optional<Window> w = app().get_window(label);
    if (!w) return IpcOutcome::failure("window not found: " + std::string(label));
    const auto status = [](const Status& st) {
      return st.ok() ? IpcOutcome::value("null") : IpcOutcome::failure(st.error().message);
    };
    if (command == "minimize") return status(w->minimize());
    if (command == "toggle_maximize" || command == "internal_toggle_maximize")
      return status(w->toggle_maximize());
    // Closing and destroying are queued from another thread, so that the page gets its answer
    // before its webview goes away.
    if (command == "close" || command == "destroy") {
      IpcOutcome out = IpcOutcome::value("null");
      // The lambda copies the Window handle, so the detached thread does not depend on this call's
      // optional.
      out.after = [w = *w, destroy = command == "destroy"] {
        std::thread([w, destroy] { (void)(destroy ? w.destroy() : w.close()); }).detach();
      };
      return out;
    }
    if (command == "start_dragging") return status(w->start_dragging());
    if (command == "set_webview_zoom") return status(w->set_zoom(number));
    if (command == "is_maximized") return IpcOutcome::value(json_text(w->is_maximized()));
    if (command == "is_minimized") return IpcOutcome::value(json_text(w->is_minimized()));
    if (command == "is_focused") return IpcOutcome::value(json_text(w->is_focused()));
    if (command == "is_decorated") return IpcOutcome::value(json_text(w->is_decorated()));
    if (command == "is_visible") return IpcOutcome::value(json_text(w->is_visible()));
    if (command == "is_resizable") return IpcOutcome::value(json_text(w->is_resizable()));
    if (command == "title") return IpcOutcome::value(json_text(w->title()));
    if (command == "scale_factor") return IpcOutcome::value(json_text(w->scale_factor()));
    // inner_size may be empty before the window has a size. That case is reported as a failure
    // rather than as zeros.
    if (command == "inner_size") {
      const auto size = w->inner_size();
      if (!size) return IpcOutcome::failure("the window has no size yet");
      return IpcOutcome::value(json_text(json{{"width", size->first}, {"height", size->second}}));
    }
    return IpcOutcome::failure("plugin:window|" + std::string(command) +
                               " is not supported on this platform");
  }

  IpcOutcome open_url(std::string_view url) override {
    const Status st = opener::open_url(url);
    return st.ok() ? IpcOutcome::value("null") : IpcOutcome::failure(st.error().message);
  }

  // Any command other than the three permission queries is handled as notify, using the title and
  // body that handle passed.
  IpcOutcome notification(std::string_view command, std::string_view title,
                          std::optional<std::string> body) override {
    if (command == "is_permission_granted")
      return IpcOutcome::value(json_text(notification::is_permission_granted()));
    if (command == "permission_state") {
      return IpcOutcome::value(
          json_text(std::string(notification::permission_name(notification::permission_state()))));
    }
    if (command == "request_permission") {
      return IpcOutcome::value(json_text(
          std::string(notification::permission_name(notification::request_permission()))));
    }
    notification::Notification n;
    n.title = std::string(title);
    n.body = std::move(body);
    const Status st = notification::notify(n);
    return st.ok() ? IpcOutcome::value("null") : IpcOutcome::failure(st.error().message);
  }

  // From another thread the restart is queued for the main loop, after the page's answer.
  void restart() override {
    // The thread holds its own copy of the App handle while process::restart runs.
    std::thread([app = app()] { process::restart(app); }).detach();
  }

  // Returns the resource table's answer. IpcRouter ignores it after it has dropped the id itself.
  bool close_resource(ResourceId rid) override { return app().resources().close(rid); }

  // An event for a window that no longer exists is dropped silently, and the eval result is
  // discarded.
  void eval(std::string_view label, const std::string& script) override {
    if (const std::optional<Window> w = app().get_window(label)) (void)w->eval(script);
  }

  std::vector<std::string> window_labels() override {
    std::vector<std::string> out;
    for (const Window& w : app().windows()) out.push_back(w.label());
    return out;
  }

 private:
  // Only called while the application runs (from its handlers), so the lock succeeds.
  App app() const { return App(app_.lock()); }

  // Weak, which avoids a cycle: App owns the handlers, the handlers own the router, and the
  // router's deleter owns this host.
  std::weak_ptr<AppInner> app_;
};

// Turns a failed registration into a call to fatal, prefixed with the given description.
void must(const Status& st, std::string_view what) {
  if (!st.ok()) fatal(std::string(what) + ": " + st.error().message);
}

}  // namespace

// Returns an installer that wires one router into the Extensions. Each App that runs the installer
// gets its own host and router.
ExtensionInstaller ipc_extension(std::shared_ptr<const CapabilityTable> capabilities, Config config,
                                 PackageInfo package) {
  return [capabilities, config, package](Extensions& ext) {
    auto host = std::make_shared<AppIpcHost>(ext.app());
    // The custom deleter captures host, which keeps the AppIpcHost alive as long as the router
    // that holds a reference to it.
    auto router = std::shared_ptr<IpcRouter>(new IpcRouter(capabilities, config, package, *host),
                                             [host](IpcRouter* r) { delete r; });
    // Adds the page host script to every window, called with that window's label.
    must(ext.init_script([](const std::string& label) { return page_host_script(label); }),
         "the page global could not be installed");
    must(ext.script_message_handler(
             std::string(kIpcHandlerName),
             [router](const ScriptMessage& m, ScriptReply reply) {
               // Builds the IpcCall from the message's window label, main-frame flag, page URI and
               // body.
               IpcOutcome out = router->handle({m.window_label, m.main_frame, m.page_uri, m.body});
               if (out.ok) {
                 reply.resolve_json(std::move(out.json));
               } else {
                 reply.reject(std::move(out.error));
               }
               // after runs only once the reply has been resolved or rejected. Deferred close,
               // destroy and restart therefore follow the page's answer.
               if (out.after) out.after();
             }),
         "the page-to-shell IPC could not be installed");
    // Its Status is not checked with must, unlike the two registrations above.
    ext.window_event_listener([router](const Window& w, const WindowEvent& e) {
      if (e.kind == WindowEventKind::Resized) {
        router->emit_to_window(w.label(), kWindowResizedEvent,
                               json_text(json{{"width", e.width}, {"height", e.height}}));
      } else if (e.kind == WindowEventKind::Destroyed) {
        // Destroyed windows drop their listeners, so emit no longer evaluates scripts for them.
        router->forget_window(w.label());
      }
    });
  };
}

// Registers the asset scheme as a secure context with CORS fetches turned off. Every request is
// answered through serve_asset.
ExtensionInstaller asset_protocol_extension(std::shared_ptr<const AssetSource> assets,
                                            std::string csp) {
  return [assets, csp](Extensions& ext) {
    SchemeOptions options;
    options.secure = true;
    options.cors_enabled = false;
    must(ext.uri_scheme(
             std::string(kAssetScheme),
             [assets, csp](const SchemeRequest& req, SchemeResponder responder) {
               const auto parts = parse_url_parts(req.uri);
               SchemeResponse out;
               // Only the asset host without an explicit port is served. Any other host, a port,
               // or an unparsable URI gets a plain-text 404.
               if (!parts || parts->host != kAssetHost || !parts->port.empty()) {
                 out.status = 404;
                 out.content_type = "text/plain";
                 out.body = "Not found";
               } else {
                 AssetResponse r = serve_asset(*assets, req.path, csp);
                 out.status = r.status;
                 out.content_type = r.mime;
                 out.body = std::move(r.body);
                 // The Content-Security-Policy header is sent only when serve_asset returns a
                 // non-empty policy for that response.
                 if (!r.csp.empty()) out.headers.emplace("Content-Security-Policy", r.csp);
               }
               responder.respond(std::move(out));
             },
             options),
         "the asset protocol could not be installed");
  };
}

}  // namespace ostravine::fw
