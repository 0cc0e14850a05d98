#include "framework/result.hpp"

#include <cstdio>
#include <cstdlib>

namespace ostravine::fw {

void fatal(std::string_view message) {
  std::fprintf(stderr, "fatal: %.*s\n", static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
  std::_Exit(101);
}

}  // namespace ostravine::fw
