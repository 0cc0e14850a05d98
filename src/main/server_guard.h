// The resource-table entry that stops the server when the framework clears its table at exit or
// before a restart. It also collects the ended server: a restart replaces the executable in the
// same process, which would otherwise keep the server as a zombie child for the rest of its life.
#pragma once

#include <string>

#include "framework/resources.hpp"
#include "server_child.h"

namespace ostravine {

class ServerGuard : public fw::ResourceEntry {
 public:
  explicit ServerGuard(ServerChild child) : child_(std::move(child)) {}
  ~ServerGuard() override { stop_and_reap_server(*child_.slot); }
  std::string name() const override { return "ostravine::ServerGuard"; }

 private:
  ServerChild child_;
};

}  // namespace ostravine
