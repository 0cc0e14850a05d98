#include "process.h"

namespace ostravine {

bool node_works(const std::string& program) {
  std::optional<ChildProcess> child = spawn_process(program, {"--version"}, {}, {});
  if (!child) return false;
  std::optional<int> status = child->wait();
  return status && exited_with_zero(*status);
}

}  // namespace ostravine
