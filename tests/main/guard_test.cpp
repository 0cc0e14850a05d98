// The exit road: the framework's resource table, cleared at exit or before a restart, stops the
// server through its ServerGuard.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <thread>

#include "framework/resources.hpp"
#include "server_guard.h"

namespace ostravine {
namespace {

bool gone(pid_t pid) {
  for (int i = 0; i < 100; ++i) {
    if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

ChildProcess sleeper() {
  auto child = spawn_process("/bin/sh", {"-c", "exec sleep 300"}, {}, {});
  EXPECT_TRUE(child);
  return std::move(*child);
}

TEST(ServerGuard, ClearingTheTableStopsTheServer) {
  ServerChild managed;
  ChildProcess child = sleeper();
  pid_t pid = child.pid();
  store_server_child(*managed.slot, std::move(child));

  fw::ResourceTable table;
  fw::ResourceId id = table.add(std::make_shared<ServerGuard>(managed));
  auto entry = table.get(id);
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->name(), "ostravine::ServerGuard");
  EXPECT_TRUE(table.get_as<ServerGuard>(id));
  entry.reset();

  table.clear();
  EXPECT_FALSE(managed.slot->child);
  EXPECT_TRUE(gone(pid));
}

TEST(ServerGuard, AfterTheWindowRoadTheGuardFindsNothing) {
  ServerChild managed;
  ChildProcess child = sleeper();
  pid_t pid = child.pid();
  store_server_child(*managed.slot, std::move(child));
  fw::ResourceTable table;
  table.add(std::make_shared<ServerGuard>(managed));

  stop_server(*managed.slot);  // window "main" destroyed
  EXPECT_TRUE(gone(pid));
  table.clear();  // then the exit clean-up
  EXPECT_FALSE(managed.slot->child);

  // Closing the entry through the table (the page is never given its identifier) stops too.
  ServerChild other;
  ChildProcess second = sleeper();
  pid_t second_pid = second.pid();
  store_server_child(*other.slot, std::move(second));
  fw::ResourceId id = table.add(std::make_shared<ServerGuard>(other));
  EXPECT_TRUE(table.close(id));
  EXPECT_TRUE(gone(second_pid));
}

}  // namespace
}  // namespace ostravine
