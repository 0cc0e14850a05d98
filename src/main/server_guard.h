// The resource-table entry that stops the server when the framework clears its table at exit or
// before a restart.
#pragma once

#include <string>

#include "framework/resources.hpp"
#include "server_child.h"

namespace ostravine {

class ServerGuard : public fw::ResourceEntry {
 public:
  explicit ServerGuard(ServerChild child) : child_(std::move(child)) {}
  ~ServerGuard() override { stop_server(*child_.slot); }
  std::string name() const override { return "ostravine::ServerGuard"; }

 private:
  ServerChild child_;
};

}  // namespace ostravine
