// The credential broker: a loopback service through which the local server reads, saves and
// forgets the two provider keys. One connection at a time; one JSON request, one JSON reply.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "credentials/store.hpp"

namespace ostravine::credentials {

#ifdef _WIN32
using socket_handle = std::uintptr_t;  // SOCKET
#else
using socket_handle = int;
#endif

inline constexpr std::chrono::milliseconds BROKER_IO_TIMEOUT{2000};
inline constexpr std::size_t MAX_BROKER_REQUEST = 2048;
inline constexpr std::size_t MAX_KEY_LEN = 512;
inline constexpr std::string_view CREDENTIAL_SERVICE = "dev.ostravine.desktop";

struct CredentialResult {
  bool ok = false;
  std::optional<std::string> key;  // only after a read that found a key

  static CredentialResult failure() { return {}; }
  static CredentialResult success(std::optional<std::string> key = std::nullopt) {
    return {true, std::move(key)};
  }
};

// True when `key` is 1 to MAX_KEY_LEN bytes, each in 0x21..0x7E.
bool is_valid_key(std::string_view key);

// Validates the account and action, then reads, saves or forgets the key of that account in
// `store`. The only caller of the store.
CredentialResult handle_credential(CredentialStore& store, std::string_view account,
                                   std::string_view action, std::optional<std::string_view> key);

// The reply text for a result: {"ok":false}, or {"key":null,"ok":true} / {"key":"…","ok":true}.
std::string format_reply(const CredentialResult& result);

// Serves one request read from a connection (at most MAX_BROKER_REQUEST + 1 bytes). Returns
// the reply, or nothing when the connection must be closed without one (oversized, not
// UTF-8, not exactly one JSON value, wrong or missing token).
std::optional<std::string> serve_request(std::string_view request,
                                         std::string_view credential_token,
                                         CredentialStore& store);

// Constant-time comparison: lengths first, then XOR/OR over every byte.
bool token_matches(std::string_view given, std::string_view expected);

// Serves connections of `listener` one after another, for ever. Takes ownership of the
// listener. The first form uses the platform's credential store.
[[noreturn]] void credential_broker_loop(socket_handle listener, std::string credential_token);
[[noreturn]] void credential_broker_loop(socket_handle listener, std::string credential_token,
                                         CredentialStore& store);

}  // namespace ostravine::credentials
