// The credential broker with the Windows credential store, as a program of its own for the tests:
// the token comes from OSTRAVINE_CREDENTIAL_TOKEN, the port from the system, and the first line
// on standard output is the address "127.0.0.1:<port>".
#include <cstdio>
#include <cstdlib>
#include <string>

#include "credentials/broker.hpp"
#include "net.h"

int main() {
  const char* token = std::getenv("OSTRAVINE_CREDENTIAL_TOKEN");
  if (token == nullptr || *token == '\0') {
    std::fprintf(stderr, "credential-broker: OSTRAVINE_CREDENTIAL_TOKEN is not set\n");
    return 2;
  }
  std::optional<ostravine::TcpListener> listener = ostravine::TcpListener::bind_loopback(0);
  if (!listener) return 1;
  std::optional<std::string> address = listener->local_address();
  if (!address) return 1;
  std::printf("%s\n", address->c_str());
  std::fflush(stdout);
  ostravine::credentials::credential_broker_loop(listener->release(), token);
}
