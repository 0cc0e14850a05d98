#include "broker_thread.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace ostravine {

void credential_broker_thread(TcpListener listener, std::string credential_token) {
  // The one place the broker's loop is called from:
  //   credentials::credential_broker_loop(listener.release(), std::move(credential_token));
  // Until it is wired in, connections are accepted and closed without a reply.
  (void)credential_token;
  for (;;) {
    int conn = ::accept4(listener.fd(), nullptr, nullptr, SOCK_CLOEXEC);
    if (conn >= 0) {
      ::close(conn);
    } else if (errno != EINTR && errno != ECONNABORTED) {
      return;
    }
  }
}

}  // namespace ostravine
