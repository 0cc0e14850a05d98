// The broker's accept loop over a listening TCP socket.
#include <cerrno>
#include <string>

#include "credentials/broker.hpp"

#ifdef _WIN32
#include <winsock2.h>
#else
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#endif

namespace ostravine::credentials {
namespace {

#ifdef _WIN32
using native_socket = SOCKET;
constexpr native_socket kInvalidSocket = INVALID_SOCKET;

void set_timeouts(native_socket s) {
  const DWORD ms = static_cast<DWORD>(BROKER_IO_TIMEOUT.count());
  // Failures are ignored: the connection is served without the time-out.
  setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&ms), sizeof ms);
  setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&ms), sizeof ms);
}
long receive(native_socket s, char* buf, std::size_t len) {
  return recv(s, buf, static_cast<int>(len), 0);
}
long transmit(native_socket s, const char* buf, std::size_t len) {
  return send(s, buf, static_cast<int>(len), 0);
}
bool interrupted() { return false; }
void close_socket(native_socket s) { closesocket(s); }
#else
using native_socket = int;
constexpr native_socket kInvalidSocket = -1;

void set_timeouts(native_socket s) {
  timeval tv{};
  tv.tv_sec = BROKER_IO_TIMEOUT.count() / 1000;
  tv.tv_usec = (BROKER_IO_TIMEOUT.count() % 1000) * 1000;
  // Failures are ignored: the connection is served without the time-out.
  setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}
long receive(native_socket s, char* buf, std::size_t len) { return recv(s, buf, len, 0); }
long transmit(native_socket s, const char* buf, std::size_t len) {
  // A peer that has gone away must not raise SIGPIPE in the whole process.
  return send(s, buf, len, MSG_NOSIGNAL);
}
bool interrupted() { return errno == EINTR; }
void close_socket(native_socket s) { close(s); }
#endif

// Reads until end of stream, at most MAX_BROKER_REQUEST + 1 bytes. False on a read error or
// time-out.
bool read_request(native_socket s, std::string& out) {
  const std::size_t limit = MAX_BROKER_REQUEST + 1;
  out.resize(limit);
  std::size_t used = 0;
  while (used < limit) {
    const long n = receive(s, out.data() + used, limit - used);
    if (n == 0) break;
    if (n < 0) {
      if (interrupted()) continue;
      return false;
    }
    used += static_cast<std::size_t>(n);
  }
  out.resize(used);
  return true;
}

void write_all(native_socket s, std::string_view data) {
  while (!data.empty()) {
    const long n = transmit(s, data.data(), data.size());
    if (n < 0 && interrupted()) continue;
    if (n <= 0) return;  // a write error is ignored; the connection is closed next
    data.remove_prefix(static_cast<std::size_t>(n));
  }
}

void serve_connection(native_socket conn, std::string_view token, CredentialStore& store) {
  set_timeouts(conn);
  std::string request;
  if (read_request(conn, request)) {
    if (const auto reply = serve_request(request, token, store)) write_all(conn, *reply);
  }
  close_socket(conn);
}

}  // namespace

void credential_broker_loop(socket_handle listener, std::string credential_token,
                            CredentialStore& store) {
  const auto lsock = static_cast<native_socket>(listener);
  for (;;) {
#ifdef _WIN32
    const native_socket conn = accept(lsock, nullptr, nullptr);
#else
    // Close-on-exec, so that a connection never leaks into the local server process.
    const native_socket conn = accept4(lsock, nullptr, nullptr, SOCK_CLOEXEC);
#endif
    if (conn == kInvalidSocket) continue;  // dropped; the next accept follows at once
    serve_connection(conn, credential_token, store);
  }
}

void credential_broker_loop(socket_handle listener, std::string credential_token) {
  const auto store = make_platform_credential_store();
  credential_broker_loop(listener, std::move(credential_token), *store);
}

}  // namespace ostravine::credentials
