#include "server_child.h"

namespace ostravine {

void stop_server(ServerSlot& slot) {
  std::lock_guard lock(slot.mutex);
  slot.stopped = true;
  // Not yet waited for by its starter, so the process id is still this process's.
  if (slot.starting != NO_PROCESS) kill_process(slot.starting);
  std::optional<ChildProcess> child = std::move(slot.child);
  slot.child.reset();
  if (child) child->terminate();
  // Leaving scope releases the handle.
}

bool mark_starting(ServerSlot& slot, const ChildProcess& child) {
  std::lock_guard lock(slot.mutex);
  if (slot.stopped) return false;
  slot.starting = child.ref();
  return true;
}

void clear_starting(ServerSlot& slot) {
  std::lock_guard lock(slot.mutex);
  slot.starting = NO_PROCESS;
}

bool is_stopped(ServerSlot& slot) {
  std::lock_guard lock(slot.mutex);
  return slot.stopped;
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
