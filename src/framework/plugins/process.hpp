// The process plugin: exit and restart of the application.
#pragma once

#include <memory>

#include "framework/app.hpp"

namespace ostravine::fw::process {

std::unique_ptr<Plugin> init();

// The plugin's commands ("exit" with a code, "restart"); callable from any thread.
void exit(const App& app, int code);
void restart(const App& app);

}  // namespace ostravine::fw::process
