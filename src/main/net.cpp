#include "net.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <utility>

namespace ostravine {

std::optional<TcpListener> TcpListener::bind_loopback(std::uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::nullopt;
  TcpListener listener(fd);
  // As servers bind: a port whose old connections linger in TIME_WAIT counts as free.
  int one = 1;
  (void)::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) return std::nullopt;
  if (::listen(fd, 128) != 0) return std::nullopt;
  return listener;
}

TcpListener::TcpListener(TcpListener&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

TcpListener& TcpListener::operator=(TcpListener&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

TcpListener::~TcpListener() {
  if (fd_ >= 0) ::close(fd_);
}

namespace {

std::optional<sockaddr_in> local_ipv4_address(int fd) {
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

int TcpListener::release() { return std::exchange(fd_, -1); }

}  // namespace ostravine
