#include "broker_thread.h"

#include "credentials/broker.hpp"

namespace ostravine {

void credential_broker_thread(TcpListener listener, std::string credential_token) {
  credentials::credential_broker_loop(listener.release(), std::move(credential_token));
}

}  // namespace ostravine
