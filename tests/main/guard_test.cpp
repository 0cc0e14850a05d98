// The exit road: the framework's resource table, cleared at exit or before a restart, stops the
// server through its ServerGuard.
#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>

#include "framework/resources.hpp"
#include "server_guard.h"
#include "temp_dir.h"

namespace ostravine {
namespace {

// Starts a long-running process and stores it in the slot as a started server; its pid.
pid_t hold_server(ServerChild& managed) {
  auto child = spawn_process("/bin/sh", {"-c", "exec sleep 300"}, {}, {});
  EXPECT_TRUE(child);
  if (!child) return -1;
  pid_t pid = child->pid();
  store_server_child(*managed.slot, std::move(*child));
  return pid;
}

TEST(ServerGuard, ClearingTheTableStopsTheServer) {
  ServerChild managed;
  pid_t pid = hold_server(managed);

  fw::ResourceTable table;
  fw::ResourceId id = table.add(std::make_shared<ServerGuard>(managed));
  auto entry = table.get(id);
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->name(), "ostravine::ServerGuard");
  EXPECT_TRUE(table.get_as<ServerGuard>(id));
  entry.reset();

  table.clear();
  EXPECT_FALSE(managed.slot->child);
  // Already collected when the clear returns, not left as a zombie: a restart replaces the
  // executable right after it, and no one would collect it then.
  errno = 0;
  EXPECT_EQ(::kill(pid, 0), -1);
  EXPECT_EQ(errno, ESRCH) << "the stopped server is still a zombie child";
}

TEST(ServerGuard, AfterTheWindowRoadTheGuardFindsNothing) {
  ServerChild managed;
  pid_t pid = hold_server(managed);
  fw::ResourceTable table;
  table.add(std::make_shared<ServerGuard>(managed));

  stop_server(*managed.slot);  // window "main" destroyed
  EXPECT_TRUE(process_gone(pid));
  table.clear();  // then the exit clean-up
  EXPECT_FALSE(managed.slot->child);

  // Closing the entry through the table (the page is never given its identifier) stops too.
  ServerChild other;
  pid_t second_pid = hold_server(other);
  fw::ResourceId id = table.add(std::make_shared<ServerGuard>(other));
  EXPECT_TRUE(table.close(id));
  EXPECT_TRUE(process_gone(second_pid));
}

}  // namespace
}  // namespace ostravine
