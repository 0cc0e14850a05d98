#include "net.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>

#include <mutex>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <utility>

namespace ostravine {

namespace {

#ifdef _WIN32
using socklen_t = int;

bool sockets_ready() {
  static std::once_flag once;
  static bool ready = false;
  std::call_once(once, [] {
    WSADATA data;
    ready = WSAStartup(MAKEWORD(2, 2), &data) == 0;
  });
  return ready;
}

void close_socket(NativeSocket s) { ::closesocket(static_cast<SOCKET>(s)); }
#else
void close_socket(NativeSocket s) { ::close(s); }
#endif

}  // namespace

std::optional<TcpListener> TcpListener::bind_loopback(std::uint16_t port) {
#ifdef _WIN32
  if (!sockets_ready()) return std::nullopt;
  SOCKET s = ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
  if (s == INVALID_SOCKET) return std::nullopt;
  NativeSocket fd = static_cast<NativeSocket>(s);
  TcpListener listener(fd);
  // A port another socket holds is never shared (Windows would otherwise let a second bind take
  // it over); TIME_WAIT leftovers do not block a bind there.
  BOOL exclusive = TRUE;
  (void)::setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive),
                     sizeof exclusive);
#else
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::nullopt;
  TcpListener listener(fd);
  // As servers bind: a port whose old connections linger in TIME_WAIT counts as free.
  int one = 1;
  (void)::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
#endif
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) return std::nullopt;
  if (::listen(fd, 128) != 0) return std::nullopt;
  return listener;
}

TcpListener::TcpListener(TcpListener&& other) noexcept : fd_(std::exchange(other.fd_, INVALID)) {}

TcpListener& TcpListener::operator=(TcpListener&& other) noexcept {
  if (this != &other) {
    if (fd_ != INVALID) close_socket(fd_);
    fd_ = std::exchange(other.fd_, INVALID);
  }
  return *this;
}

TcpListener::~TcpListener() {
  if (fd_ != INVALID) close_socket(fd_);
}

namespace {

std::optional<sockaddr_in> local_ipv4_address(NativeSocket fd) {
  sockaddr_in addr{};
  socklen_t len = sizeof addr;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0 ||
      addr.sin_family != AF_INET) {
    return std::nullopt;
  }
  return addr;
}

}  // namespace

std::optional<std::uint16_t> TcpListener::local_port() const {
  std::optional<sockaddr_in> addr = local_ipv4_address(fd_);
  if (!addr) return std::nullopt;
  return ntohs(addr->sin_port);
}

std::optional<std::string> TcpListener::local_address() const {
  std::optional<sockaddr_in> addr = local_ipv4_address(fd_);
  if (!addr) return std::nullopt;
  char ip[INET_ADDRSTRLEN];
  if (inet_ntop(AF_INET, &addr->sin_addr, ip, sizeof ip) == nullptr) return std::nullopt;
  return std::string(ip) + ":" + std::to_string(ntohs(addr->sin_port));
}

NativeSocket TcpListener::release() { return std::exchange(fd_, INVALID); }

}  // namespace ostravine
