#include "port.h"

#include <fstream>
#include <iterator>
#include <string>

#include "net.h"
#include "text.h"

namespace ostravine {

namespace fs = std::filesystem;

std::optional<std::uint16_t> parse_server_port(std::string_view contents) {
  if (!is_valid_utf8(contents)) return std::nullopt;
  std::string_view text = trim_unicode_whitespace(contents);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
    if (value > 65535) return std::nullopt;
  }
  if (value == 0) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

bool test_bind(std::uint16_t port) { return TcpListener::bind_loopback(port).has_value(); }

std::uint16_t pick_free_port(const std::optional<fs::path>& data_dir) {
  std::optional<std::uint16_t> port;
  if (auto listener = TcpListener::bind_loopback(0)) port = listener->local_port();
  if (!port || *port == 0) return 0;
  if (data_dir) {
    std::ofstream out(*data_dir / SERVER_PORT_FILE, std::ios::binary | std::ios::trunc);
    out << *port;
  }
  return *port;
}

std::uint16_t choose_server_port(const std::optional<fs::path>& data_dir) {
  if (data_dir) {
    std::ifstream in(*data_dir / SERVER_PORT_FILE, std::ios::binary);
    if (in) {
      std::string contents((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (!in.bad()) {
        if (auto port = parse_server_port(contents); port && test_bind(*port)) return *port;
      }
    }
  }
  if (test_bind(DEFAULT_SERVER_PORT)) return DEFAULT_SERVER_PORT;
  return pick_free_port(data_dir);
}

}  // namespace ostravine
