// The options a WindowBuilder collects (framework-internal).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "framework/window.hpp"

namespace ostravine::fw {

struct WindowBuilder::Options {
  std::string label;
  std::string url;
  std::optional<std::string> title;
  double width = 800;
  double height = 600;
  std::optional<double> min_width;
  std::optional<double> min_height;
  bool decorations = true;
  bool resizable = true;
  bool visible = true;
  std::vector<std::string> init_scripts;
  NavigationHandler on_navigation;
  NewWindowHandler on_new_window;
};

}  // namespace ostravine::fw
