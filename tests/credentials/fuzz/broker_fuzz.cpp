// libFuzzer target over the broker's request path: whatever bytes arrive, the broker either
// stays silent or answers with one of its two reply forms, and never hands out a key outside
// the key rule.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <nlohmann/json.hpp>

#include "credentials/broker.hpp"
#include "credentials/encoding.hpp"
#include "memory_store.hpp"

namespace {

using ostravine::credentials::testing::MemoryCredentialStore;
namespace cred = ostravine::credentials;

// The seeds and the dictionary carry this token, so that mutations reach past the token check.
constexpr std::string_view kToken = "3f2b8c1e-7d4a-4e9b-a6c5-0d1e2f3a4b5c";

void require(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static MemoryCredentialStore* store = new MemoryCredentialStore;
  const std::string_view request(reinterpret_cast<const char*>(data), size);
  const auto reply = cred::serve_request(request, kToken, *store);
  if (!reply) return 0;

  require(size <= cred::MAX_BROKER_REQUEST);
  require(cred::is_valid_utf8(request));
  require(request.find(kToken) != std::string_view::npos || request.find('\\') != std::string_view::npos);
  if (*reply == R"({"ok":false})" || *reply == R"({"key":null,"ok":true})") return 0;

  const auto parsed = nlohmann::json::parse(*reply, nullptr, false);
  require(parsed.is_object() && parsed.size() == 2);
  require(parsed["ok"] == true && parsed["key"].is_string());
  require(cred::is_valid_key(parsed["key"].get<std::string>()));
  require(parsed.dump() == *reply);  // compact, members in byte order
  return 0;
}
