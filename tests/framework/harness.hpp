// Runs one framework application per test under a watchdog, with a script message handler
// "test" through which pages report back.
#pragma once

#include <glib.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "framework/app.hpp"
#include "framework/extensions.hpp"

namespace fwtest {

namespace fw = ostravine::fw;

struct Harness {
  fw::Builder builder;
  fw::Context context;
  std::vector<fw::ScriptMessage> messages;
  // Called for every message to "test"; the default answers null.
  std::function<void(fw::App&, const fw::ScriptMessage&, fw::ScriptReply)> on_message;
  bool timed_out = false;
  std::optional<fw::App> app;

  Harness() { context.config.identifier = "dev.ostravine.fwtest"; }

  // Runs the application; the setup hook is `setup`. Returns run()'s result; a watchdog ends the
  // run with exit code 99 (and timed_out) after `timeout_s` seconds.
  fw::Result<int> run(std::function<fw::Status(fw::App&)> setup, unsigned timeout_s = 30) {
    context.extensions.push_back([this](fw::Extensions& ext) {
      fw::App app = ext.app();
      (void)ext.script_message_handler(
          "test", [this, app](const fw::ScriptMessage& m, fw::ScriptReply reply) mutable {
            messages.push_back(m);
            if (std::getenv("FWTEST_DEBUG")) {
              std::fprintf(stderr, "message main=%d uri=%.60s body=%s\n", m.main_frame,
                           m.page_uri.c_str(), m.body.c_str());
            }
            if (on_message) {
              on_message(app, m, reply);
            } else {
              reply.resolve_json("null");
            }
          });
    });
    guint watchdog = 0;
    builder.setup([&, setup](fw::App& running) -> fw::Status {
      app = running;
      watchdog = g_timeout_add_seconds(
          timeout_s,
          [](gpointer data) -> gboolean {
            auto* self = static_cast<Harness*>(data);
            self->timed_out = true;
            self->app->exit(99);
            return G_SOURCE_REMOVE;
          },
          this);
      return setup(running);
    });
    auto result = builder.run(std::move(context));
    if (watchdog && !timed_out) g_source_remove(watchdog);
    return result;
  }
};

// Reports `expr` (a JS expression) to the harness from the main frame.
inline std::string report(const std::string& expr) {
  return "window.__ostravine_post('test', " + expr + ");";
}

}  // namespace fwtest
