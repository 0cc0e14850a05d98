// Extension points through which framework layers built on top (page-to-shell IPC, the asset
// protocol, plugins) reach the webviews. Everything here is registered before the first window
// exists (from a Context's extension installers or from Plugin::setup) and applies to every window
// created afterwards.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/result.hpp"
#include "framework/window.hpp"

namespace ostravine::fw {

class App;

// ---- Script messages (page -> shell, with a reply) ----
//
// A handler registered under NAME is reachable from pages in two ways:
//  * window.__ostravine_post(NAME, body): defined by the framework, main frame only, before every
//    other init script; returns a promise of the reply. Messages sent this way have
//    main_frame = true. Such a message also carries its document's own address: when that is of
//    another origin than the main frame's current address (the sender is a document being
//    replaced by a navigation), the framework rejects it with "the page is navigating" and the
//    handler never sees it.
//  * window.webkit.messageHandlers[NAME].postMessage(body) directly: reachable from any frame;
//    such messages have main_frame = false.
// `body` is any JSON-serialisable value; the handler gets it as JSON text.
struct ScriptMessage {
  std::string window_label;
  bool main_frame = false;
  std::string page_uri;  // the main frame's current URI when the message arrived
  std::string body;      // JSON text
};

// Answers one script message. Copies share one answer: the first resolve_json or reject wins and
// later ones do nothing. May be used from any thread (the answer is delivered on the main thread).
// When the last copy goes away unanswered, the page's promise rejects with "no reply".
class ScriptReply {
 public:
  ScriptReply() = default;
  ScriptReply(const ScriptReply&);
  ScriptReply& operator=(const ScriptReply&);
  ScriptReply(ScriptReply&&) noexcept;
  ScriptReply& operator=(ScriptReply&&) noexcept;
  ~ScriptReply();

  // Resolves the page's promise with the value of the JSON text (rejects when it is not JSON).
  void resolve_json(std::string json) const;
  // Rejects the page's promise with an Error of this message.
  void reject(std::string message) const;

  struct State;
  explicit ScriptReply(std::shared_ptr<State> state);

 private:
  std::shared_ptr<State> state_;
};

using ScriptMessageHandler = std::function<void(const ScriptMessage&, ScriptReply)>;

// ---- Custom URI schemes (the asset host, IPC over fetch) ----
struct SchemeRequest {
  std::string uri;
  std::string method;
  std::string path;
  std::multimap<std::string, std::string> headers;  // names lower-cased
  std::string body;
  std::string window_label;  // empty when the request has no window
};

struct SchemeResponse {
  int status = 200;
  std::string content_type = "application/octet-stream";
  std::multimap<std::string, std::string> headers;
  std::string body;
};

// Finishes one scheme request. Copies share one answer (the first wins); may be used from any
// thread. When the last copy goes away unanswered, the request fails.
class SchemeResponder {
 public:
  SchemeResponder() = default;
  SchemeResponder(const SchemeResponder&);
  SchemeResponder& operator=(const SchemeResponder&);
  SchemeResponder(SchemeResponder&&) noexcept;
  SchemeResponder& operator=(SchemeResponder&&) noexcept;
  ~SchemeResponder();

  void respond(SchemeResponse response) const;
  void fail(std::string message) const;

  struct State;
  explicit SchemeResponder(std::shared_ptr<State> state);

 private:
  std::shared_ptr<State> state_;
};

using SchemeHandler = std::function<void(const SchemeRequest&, SchemeResponder)>;

struct SchemeOptions {
  bool secure = true;        // counts as a secure context
  bool cors_enabled = true;  // may be fetched with CORS from other origins
};

// Produces an init script for a window (given its label); an empty result adds nothing.
using InitScriptSource = std::function<std::string(const std::string& window_label)>;

// Framework-internal window-event listener, called before the application's window-event hook.
using WindowEventListener = std::function<void(const Window&, const WindowEvent&)>;

class Extensions {
 public:
  // Main thread, before the first window. Errors: scheme already registered, windows exist.
  Status uri_scheme(const std::string& scheme, SchemeHandler handler, SchemeOptions options = {});
  Status script_message_handler(const std::string& name, ScriptMessageHandler handler);
  // Framework-owned init scripts: main frame only, document start, before the window's own init
  // scripts, in the order registered.
  Status init_script(InitScriptSource source);
  Status init_script(std::string script);
  Status window_event_listener(WindowEventListener listener);
  // The address that application pages (relative URLs of configuration window entries) are
  // resolved against, e.g. "<scheme>://<host>/"; set by the asset protocol.
  void app_url_base(std::string base);

  const App& app() const;

  struct Impl;
  explicit Extensions(Impl* impl);

 private:
  Impl* impl_;
};

}  // namespace ostravine::fw
