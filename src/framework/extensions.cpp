#include "framework/extensions.hpp"

#include <jsc/jsc.h>
#include <libsoup/soup.h>

#include <cctype>
#include <map>
#include <mutex>

#include "framework/internal.hpp"

namespace ostravine::fw {

// ---- ScriptReply ----

struct ScriptReply::State {
  // Owned references, released on the main thread by finish().
  WebKitScriptMessageReply* reply = nullptr;
  JSCContext* context = nullptr;
  std::atomic<bool> done{false};

  // Delivers the answer on the main thread: a JSON value, or an error message.
  void finish(bool ok, std::string text) {
    if (done.exchange(true)) return;
    WebKitScriptMessageReply* r = reply;
    JSCContext* c = context;
    reply = nullptr;
    context = nullptr;
    auto deliver = [r, c, ok, text = std::move(text)] {
      if (ok) {
        JSCValue* value = jsc_value_new_from_json(c, text.c_str());
        JSCException* exception = jsc_context_get_exception(c);
        if (value && !exception) {
          webkit_script_message_reply_return_value(r, value);
        } else {
          jsc_context_clear_exception(c);
          webkit_script_message_reply_return_error_message(r, "the reply is not valid JSON");
        }
        if (value) g_object_unref(value);
      } else {
        webkit_script_message_reply_return_error_message(r, text.c_str());
      }
      webkit_script_message_reply_unref(r);
      g_object_unref(c);
    };
    if (is_main_thread()) {
      deliver();
    } else {
      invoke_on_main(deliver);
    }
  }

  ~State() { finish(false, "no reply"); }
};

ScriptReply::ScriptReply(std::shared_ptr<State> state) : state_(std::move(state)) {}
ScriptReply::ScriptReply(ScriptReply&&) noexcept = default;
ScriptReply& ScriptReply::operator=(ScriptReply&&) noexcept = default;
ScriptReply::ScriptReply(const ScriptReply&) = default;
ScriptReply& ScriptReply::operator=(const ScriptReply&) = default;
ScriptReply::~ScriptReply() = default;

void ScriptReply::resolve_json(std::string json) const {
  if (state_) state_->finish(true, std::move(json));
}
void ScriptReply::reject(std::string message) const {
  if (state_) state_->finish(false, std::move(message));
}

// ---- SchemeResponder ----

struct SchemeResponder::State {
  WebKitURISchemeRequest* request = nullptr;  // owned reference
  std::atomic<bool> done{false};

  void finish(std::optional<SchemeResponse> response, std::string error) {
    if (done.exchange(true)) return;
    WebKitURISchemeRequest* req = request;
    request = nullptr;
    auto deliver = [req, response = std::move(response), error = std::move(error)] {
      if (response) {
        GBytes* bytes = g_bytes_new(response->body.data(), response->body.size());
        GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
        WebKitURISchemeResponse* resp =
            webkit_uri_scheme_response_new(stream, static_cast<gint64>(response->body.size()));
        webkit_uri_scheme_response_set_status(resp, static_cast<guint>(response->status), nullptr);
        webkit_uri_scheme_response_set_content_type(resp, response->content_type.c_str());
        SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
        for (auto& [name, value] : response->headers) {
          soup_message_headers_append(headers, name.c_str(), value.c_str());
        }
        webkit_uri_scheme_response_set_http_headers(resp, headers);  // takes the headers
        webkit_uri_scheme_request_finish_with_response(req, resp);
        g_object_unref(resp);
        g_object_unref(stream);
        g_bytes_unref(bytes);
      } else {
        GError* err = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, error.c_str());
        webkit_uri_scheme_request_finish_error(req, err);
        g_error_free(err);
      }
      g_object_unref(req);
    };
    if (is_main_thread()) {
      deliver();
    } else {
      invoke_on_main(deliver);
    }
  }

  ~State() { finish(std::nullopt, "no response"); }
};

SchemeResponder::SchemeResponder(std::shared_ptr<State> state) : state_(std::move(state)) {}
SchemeResponder::SchemeResponder(SchemeResponder&&) noexcept = default;
SchemeResponder& SchemeResponder::operator=(SchemeResponder&&) noexcept = default;
SchemeResponder::SchemeResponder(const SchemeResponder&) = default;
SchemeResponder& SchemeResponder::operator=(const SchemeResponder&) = default;
SchemeResponder::~SchemeResponder() = default;

void SchemeResponder::respond(SchemeResponse response) const {
  if (state_) state_->finish(std::move(response), {});
}
void SchemeResponder::fail(std::string message) const {
  if (state_) state_->finish(std::nullopt, std::move(message));
}

// ---- Extensions ----

Extensions::Extensions(Impl* impl) : impl_(impl) {}

const App& Extensions::app() const { return impl_->app; }

namespace {
Status check_open(AppInner* inner) {
  if (!is_main_thread()) return Status::failure("extensions are registered on the main thread");
  if (inner->extensions_closed) {
    return Status::failure("extensions must be registered before the first window");
  }
  return {};
}
}  // namespace

Status Extensions::uri_scheme(const std::string& scheme, SchemeHandler handler,
                              SchemeOptions options) {
  if (auto s = check_open(impl_->inner); !s) return s;
  if (!has_url_scheme(scheme + ":")) return Status::failure("invalid scheme name: " + scheme);
  for (auto& r : impl_->inner->schemes) {
    if (r.scheme == scheme) return Status::failure("scheme already registered: " + scheme);
  }
  impl_->inner->schemes.push_back({scheme, std::move(handler), options});
  return {};
}

Status Extensions::script_message_handler(const std::string& name, ScriptMessageHandler handler) {
  if (auto s = check_open(impl_->inner); !s) return s;
  if (name.empty()) return Status::failure("empty handler name");
  for (auto& r : impl_->inner->message_handlers) {
    if (r.name == name) return Status::failure("handler already registered: " + name);
  }
  impl_->inner->message_handlers.push_back({name, std::move(handler)});
  return {};
}

Status Extensions::init_script(InitScriptSource source) {
  if (auto s = check_open(impl_->inner); !s) return s;
  impl_->inner->init_scripts.push_back(std::move(source));
  return {};
}

Status Extensions::init_script(std::string script) {
  return init_script(
      InitScriptSource([script = std::move(script)](const std::string&) { return script; }));
}

Status Extensions::window_event_listener(WindowEventListener listener) {
  if (auto s = check_open(impl_->inner); !s) return s;
  impl_->inner->window_event_listeners.push_back(std::move(listener));
  return {};
}

void Extensions::app_url_base(std::string base) { impl_->inner->app_url_base = std::move(base); }

// ---- the page bridge ----

namespace {

std::string json_string(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20 || c == '<' || c == '>') {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", u);
      out += buf;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

}  // namespace

std::string post_bridge_script(const std::string& nonce, const std::vector<std::string>& names) {
  // Captures the handlers' post functions and the document's location before any page script
  // runs, so that later changes to window.webkit or to prototypes do not affect the bridge; the
  // nonce never leaves this closure. Each message carries the sender's own address, which the
  // shell side compares with the main frame's current address.
  std::string list = "[";
  for (std::size_t i = 0; i < names.size(); ++i) list += (i ? "," : "") + json_string(names[i]);
  list += "]";
  return "(function () {\n"
         "  var nonce = " +
         json_string(nonce) +
         ";\n"
         "  var loc = window.location;\n"
         "  var handlers = window.webkit && window.webkit.messageHandlers;\n"
         "  var posts = Object.create(null);\n"
         "  " +
         list +
         ".forEach(function (name) {\n"
         "    var h = handlers && handlers[name];\n"
         "    if (h) posts[name] = h.postMessage.bind(h);\n"
         "  });\n"
         "  var post = function (name, body) {\n"
         "    var p = posts[name];\n"
         "    if (!p) return Promise.reject(new Error('unknown message handler: ' + name));\n"
         "    return p({ __ostravinePost: nonce, href: loc.href, body: body });\n"
         "  };\n"
         "  Object.defineProperty(window, '__ostravine_post', { value: post, writable: false,\n"
         "    configurable: false, enumerable: false });\n"
         "})();\n";
}

std::string origin_key(const std::string& url) {
  auto colon = url.find(':');
  if (colon == std::string::npos) return url;
  std::string scheme = url.substr(0, colon);
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (url.compare(colon + 1, 2, "//") == 0) {
    auto start = colon + 3;
    auto end = url.find_first_of("/?#", start);
    std::string authority =
        url.substr(start, end == std::string::npos ? std::string::npos : end - start);
    for (char& c : authority) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return scheme + "://" + authority;
  }
  return scheme + url.substr(colon, url.find('#') - colon);
}

namespace {

struct HandlerClosure {
  std::weak_ptr<WindowImpl> window;
  std::string label;
  std::string nonce;
  ScriptMessageHandler handler;
};

bool constant_time_equal(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

std::string to_json(JSCValue* value) {
  if (!value || jsc_value_is_undefined(value)) return "null";
  gchar* json = jsc_value_to_json(value, 0);
  std::string out = json ? json : "null";
  g_free(json);
  return out;
}

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                    gpointer data) {
  auto* closure = static_cast<HandlerClosure*>(data);
  auto window = closure->window.lock();
  ScriptMessage message;
  message.window_label = closure->label;
  if (window && window->view) {
    const char* uri = webkit_web_view_get_uri(window->view);
    message.page_uri = uri ? uri : "";
  }
  message.main_frame = false;
  message.body = to_json(value);
  bool stale = false;
  if (jsc_value_is_object(value) && jsc_value_object_has_property(value, "__ostravinePost")) {
    JSCValue* mark = jsc_value_object_get_property(value, "__ostravinePost");
    if (jsc_value_is_string(mark)) {
      gchar* text = jsc_value_to_string(mark);
      if (constant_time_equal(text, closure->nonce)) {
        message.main_frame = true;
        JSCValue* body = jsc_value_object_get_property(value, "body");
        message.body = to_json(body);
        g_object_unref(body);
        JSCValue* href = jsc_value_object_get_property(value, "href");
        if (jsc_value_is_string(href)) {
          gchar* sender = jsc_value_to_string(href);
          stale = origin_key(sender) != origin_key(message.page_uri);
          g_free(sender);
        }
        g_object_unref(href);
      }
      g_free(text);
    }
    g_object_unref(mark);
  }
  auto state = std::make_shared<ScriptReply::State>();
  state->reply = webkit_script_message_reply_ref(reply);
  state->context = JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)));
  ScriptReply answer(std::move(state));
  if (stale) {
    // Sent by a document of another origin than the one the main frame is now on (it is being
    // replaced): never credit it to the new page.
    answer.reject("the page is navigating");
    return TRUE;
  }
  closure->handler(message, std::move(answer));
  return TRUE;
}

void free_closure(gpointer data, GClosure*) { delete static_cast<HandlerClosure*>(data); }

// Schemes are registered with the default web context once per process; the handler in use is
// the one of the application that runs now.
std::mutex g_scheme_mutex;
std::map<std::string, SchemeHandler> g_scheme_handlers;

void on_scheme_request(WebKitURISchemeRequest* request, gpointer) {
  const char* scheme = webkit_uri_scheme_request_get_scheme(request);
  SchemeHandler handler;
  {
    std::lock_guard lock(g_scheme_mutex);
    auto it = g_scheme_handlers.find(scheme ? scheme : "");
    if (it != g_scheme_handlers.end()) handler = it->second;
  }
  if (!handler) {
    GError* err = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no handler");
    webkit_uri_scheme_request_finish_error(request, err);
    g_error_free(err);
    return;
  }
  SchemeRequest req;
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const char* path = webkit_uri_scheme_request_get_path(request);
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  req.uri = uri ? uri : "";
  req.path = path ? path : "";
  req.method = method ? method : "GET";
  if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
    SoupMessageHeadersIter iter;
    soup_message_headers_iter_init(&iter, headers);
    const char *name, *value;
    while (soup_message_headers_iter_next(&iter, &name, &value)) {
      std::string lower(name);
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      req.headers.emplace(lower, value);
    }
  }
  if (GInputStream* body = webkit_uri_scheme_request_get_http_body(request)) {
    char buffer[16384];
    gssize n;
    while ((n = g_input_stream_read(body, buffer, sizeof buffer, nullptr, nullptr)) > 0) {
      req.body.append(buffer, static_cast<std::size_t>(n));
    }
    g_object_unref(body);
  }
  if (WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request)) {
    if (auto* w = static_cast<WindowImpl*>(g_object_get_data(G_OBJECT(view), "ostravine-window"))) {
      req.window_label = w->label;
    }
  }
  auto state = std::make_shared<SchemeResponder::State>();
  state->request = WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request));
  handler(req, SchemeResponder(std::move(state)));
}

}  // namespace

void register_schemes(const std::shared_ptr<AppInner>& app) {
  WebKitWebContext* context = webkit_web_context_get_default();
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  for (auto& reg : app->schemes) {
    bool first;
    {
      std::lock_guard lock(g_scheme_mutex);
      first = g_scheme_handlers.find(reg.scheme) == g_scheme_handlers.end();
      g_scheme_handlers[reg.scheme] = reg.handler;
    }
    if (!first) continue;
    webkit_web_context_register_uri_scheme(context, reg.scheme.c_str(), on_scheme_request, nullptr,
                                           nullptr);
    if (reg.options.secure) {
      webkit_security_manager_register_uri_scheme_as_secure(security, reg.scheme.c_str());
    }
    if (reg.options.cors_enabled) {
      webkit_security_manager_register_uri_scheme_as_cors_enabled(security, reg.scheme.c_str());
    }
  }
}

void attach_message_handlers(const std::shared_ptr<AppInner>& app, WindowImpl& window,
                             WebKitUserContentManager* manager) {
  for (auto& reg : app->message_handlers) {
    webkit_user_content_manager_register_script_message_handler_with_reply(
        manager, reg.name.c_str(), nullptr);
    auto* closure =
        new HandlerClosure{window.weak_from_this(), window.label, app->post_nonce, reg.handler};
    std::string signal = "script-message-with-reply-received::" + reg.name;
    g_signal_connect_data(manager, signal.c_str(), G_CALLBACK(on_message), closure, free_closure,
                          GConnectFlags(0));
  }
}

}  // namespace ostravine::fw
