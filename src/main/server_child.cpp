#include "server_child.h"

namespace ostravine {

void stop_server(ServerSlot& slot) {
  std::lock_guard lock(slot.mutex);
  slot.stopped = true;
  std::optional<ChildProcess> child = std::move(slot.child);
  slot.child.reset();
  if (child) child->terminate();
  // Leaving scope releases the handle.
}

void store_server_child(ServerSlot& slot, ChildProcess child) {
  std::lock_guard lock(slot.mutex);
  if (slot.stopped) {
    child.terminate();
    return;
  }
  slot.child = std::move(child);
}

}  // namespace ostravine
