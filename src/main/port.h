// The choice of the local server's port and the remembered fallback port in `server-port`.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace ostravine {

inline constexpr std::uint16_t DEFAULT_SERVER_PORT = 3137;
inline constexpr std::string_view SERVER_PORT_FILE = "server-port";

// The contents of `server-port`, read leniently: UTF-8, trimmed of white space, an optional '+'
// and ASCII digits (leading zeros allowed) with a value from 1 to 65535.
std::optional<std::uint16_t> parse_server_port(std::string_view contents);

// Whether 127.0.0.1:`port` can be bound right now (the probe socket is closed at once).
bool test_bind(std::uint16_t port);

// A port the operating system hands out, written to `server-port` in `data_dir` when given;
// 0 when none could be had (nothing is written then).
std::uint16_t pick_free_port(const std::optional<std::filesystem::path>& data_dir);

// The remembered port when it can be bound, else 3137 when it can be bound, else a fresh one.
std::uint16_t choose_server_port(const std::optional<std::filesystem::path>& data_dir);

}  // namespace ostravine
