// The credential broker's thread, started by the setup hook with the bound listener.
#pragma once

#include <string>

#include "net.h"

namespace ostravine {

// The body of credential_broker_thread: serves the listener for the life of the process.
void credential_broker_thread(TcpListener listener, std::string credential_token);

}  // namespace ostravine
