#include "server_child.h"

#include <thread>

namespace ostravine {

namespace {

// Takes the child out of the slot and ends it; ends a server that is still starting as well.
std::optional<ChildProcess> take_and_end(ServerSlot& slot) {
  std::lock_guard lock(slot.mutex);
  slot.stopped = true;
  // Not yet waited for by its starter, so the process id is still this process's.
  if (slot.starting != NO_PROCESS) kill_process(slot.starting);
  std::optional<ChildProcess> child = std::move(slot.child);
  slot.child.reset();
  if (child) child->terminate();
  return child;
}

}  // namespace

void stop_server(ServerSlot& slot) {
  take_and_end(slot);  // the handle is released here, without waiting
}

void stop_and_reap_server(ServerSlot& slot, std::chrono::milliseconds limit) {
  std::optional<ChildProcess> child = take_and_end(slot);
  if (!child) return;
  const auto until = std::chrono::steady_clock::now() + limit;
  while (child->try_wait() == false && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (child->try_wait() == true) child->wait();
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
