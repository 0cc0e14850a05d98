/*
 * Registers a plugin named "process" that has no hooks of its own. Its exit and restart forward
 * straight to the App.
 */
#include "framework/plugins/process.hpp"

namespace ostravine::fw::process {

namespace {
class ProcessPlugin : public Plugin {
 public:
  std::string name() const override { return "process"; }
};
}  // namespace

std::unique_ptr<Plugin> init() { return std::make_unique<ProcessPlugin>(); }

void exit(const App& app, int code) { app.exit(code); }
void restart(const App& app) { app.restart(); }

}  // namespace ostravine::fw::process
