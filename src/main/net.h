// Loopback TCP listeners: the broker's listener and the port probes of the supervisor.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace ostravine {

#ifdef _WIN32
using NativeSocket = std::uintptr_t;  // SOCKET
#else
using NativeSocket = int;
#endif

// An owned listening socket on 127.0.0.1 (never inherited, so server processes never hold it).
class TcpListener {
 public:
  // Binds 127.0.0.1 at `port` (0: the operating system chooses) and listens; none on failure.
  static std::optional<TcpListener> bind_loopback(std::uint16_t port);

  TcpListener(TcpListener&& other) noexcept;
  TcpListener& operator=(TcpListener&& other) noexcept;
  TcpListener(const TcpListener&) = delete;
  TcpListener& operator=(const TcpListener&) = delete;
  ~TcpListener();

  NativeSocket fd() const { return fd_; }
  // The bound port; none when the address cannot be read.
  std::optional<std::uint16_t> local_port() const;
  // "127.0.0.1:<port>", as a socket-address formatter writes it.
  std::optional<std::string> local_address() const;
  // Releases the socket to the caller, who then owns it.
  NativeSocket release();

 private:
  explicit TcpListener(NativeSocket fd) : fd_(fd) {}
  NativeSocket fd_ = INVALID;
  static constexpr NativeSocket INVALID = static_cast<NativeSocket>(-1);
};

}  // namespace ostravine
