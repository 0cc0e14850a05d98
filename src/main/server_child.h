// The shell's hold on the running local server: one shared, mutex-guarded slot for the child
// process, and the stop operation shared by the window-event hook and the exit clean-up.
#pragma once

#include <memory>
#include <mutex>
#include <optional>

#include "process.h"

namespace ostravine {

struct ServerSlot {
  std::mutex mutex;
  std::optional<ChildProcess> child;
  // Set by the first stop. A server that becomes ready after that (the window went away while
  // it was starting) is ended at once instead of being kept.
  bool stopped = false;
};

// Managed state of the application: a shared handle to the one slot. Copies share the slot.
struct ServerChild {
  std::shared_ptr<ServerSlot> slot = std::make_shared<ServerSlot>();
};

// Takes the child out of the slot and ends it (forced termination, result ignored), without
// waiting for it. An empty slot: nothing happens.
void stop_server(ServerSlot& slot);

// Puts a freshly started server into the slot. A child already there (never the case in
// practice) is released without being ended.
void store_server_child(ServerSlot& slot, ChildProcess child);

}  // namespace ostravine
