// The shell's hold on the running local server: one shared, mutex-guarded slot for the child
// process, and the stop operation shared by the window-event hook and the exit clean-up.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>

#include "process.h"

namespace ostravine {

struct ServerSlot {
  std::mutex mutex;
  std::optional<ChildProcess> child;
  // A server process that is still starting (not yet ready, not yet waited for): a stop ends it
  // too, so that closing the window during a slow start leaves no server behind.
  ProcessRef starting = NO_PROCESS;
  // Set by the first stop. No server is started after that, and one that becomes ready is ended
  // at once instead of being kept.
  bool stopped = false;
};

// Managed state of the application: a shared handle to the one slot. Copies share the slot.
struct ServerChild {
  std::shared_ptr<ServerSlot> slot = std::make_shared<ServerSlot>();
};

// Takes the child out of the slot and ends it (forced termination, result ignored), without
// waiting for it; ends a server that is still starting as well. An empty slot: nothing happens.
void stop_server(ServerSlot& slot);

// As stop_server, and then collects the ended server's exit status (waiting for it to end, for at
// most `limit`): the clean-up before the executable is replaced by a new instance, which would
// otherwise keep the ended server as a zombie child for its whole life.
void stop_and_reap_server(ServerSlot& slot,
                          std::chrono::milliseconds limit = std::chrono::seconds(5));

// Notes `child` as starting; false (and nothing noted) when the slot has been stopped already.
bool mark_starting(ServerSlot& slot, const ChildProcess& child);
// Forgets the starting process; called before it is waited for or handed on.
void clear_starting(ServerSlot& slot);
bool is_stopped(ServerSlot& slot);

// Puts a freshly started server into the slot. A child already there (never the case in
// practice) is released without being ended.
void store_server_child(ServerSlot& slot, ChildProcess child);

}  // namespace ostravine
