/*
 * Validates and answers one credential request. serve_request checks the size, UTF-8, byte-order
 * mark and NUL bytes, parses a single JSON object, compares its token in constant time, and then
 * passes the account, action and key to handle_credential. handle_credential checks these, opens
 * the store entry and maps the store's status to a CredentialResult, which format_reply turns into
 * fixed-shape JSON. A check that fails before the token matches gives no reply at all; failures
 * after that point give {"ok":false}.
 */
#include "credentials/broker.hpp"

#include <nlohmann/json.hpp>

#include "credentials/encoding.hpp"

namespace ostravine::credentials {
namespace {

using nlohmann::json;

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// A member of the request object, only when it is a JSON string.
const std::string* string_member(const json& request, const char* name) {
  const auto it = request.find(name);
  if (it == request.end() || !it->is_string()) return nullptr;
  return it->get_ptr<const std::string*>();
}

}  // namespace

bool is_valid_key(std::string_view key) {
  // For example, "abc" passes, while an empty key, a 513-byte key, or a key containing a space
  // (0x20) fails.
  if (key.empty() || key.size() > MAX_KEY_LEN) return false;
  for (const char c : key) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x21 || b > 0x7E) return false;
  }
  return true;
}

bool token_matches(std::string_view given, std::string_view expected) {
  if (given.size() != expected.size()) return false;
  // Every byte is compared, so the time taken does not depend on where a difference lies.
  volatile unsigned char difference = 0;
  for (std::size_t i = 0; i < given.size(); ++i) {
    difference = difference | static_cast<unsigned char>(given[i] ^ expected[i]);
  }
  return difference == 0;
}

CredentialResult handle_credential(CredentialStore& store, std::string_view account,
                                   std::string_view action, std::optional<std::string_view> key) {
  // Only these two account names are served; any other string fails before the store is opened.
  if (account != "openrouter" && account != "quorvex") return CredentialResult::failure();
  const bool read = action == "read";
  const bool save = action == "save";
  const bool forget = action == "forget";
  if (!read && !save && !forget) return CredentialResult::failure();
  // A save needs a key that passes is_valid_key. Read and forget ignore the key.
  if (save && !(key && is_valid_key(*key))) return CredentialResult::failure();

  const auto entry = store.open_entry(CREDENTIAL_SERVICE, account);
  if (!entry) return CredentialResult::failure();

  if (read) {
    SecretRead secret = entry->read_secret();
    switch (secret.status) {
      case ReadStatus::Found:
        // A stored secret that breaks the key rules is reported as a failure rather than returned,
        // so a reply only carries keys that pass is_valid_key.
        if (!is_valid_key(secret.text)) return CredentialResult::failure();
        return CredentialResult::success(std::move(secret.text));
      case ReadStatus::NoEntry:
        return CredentialResult::success();
      case ReadStatus::Failure:
        return CredentialResult::failure();
    }
    // Reached only when the status holds a value outside the three listed ones.
    return CredentialResult::failure();
  }
  if (save) {
    return entry->store_secret(*key) ? CredentialResult::success() : CredentialResult::failure();
  }
  // Forgetting an entry that is not there counts as success, so forgetting twice succeeds both
  // times.
  switch (entry->delete_entry()) {
    case DeleteStatus::Deleted:
    case DeleteStatus::NoEntry:
      return CredentialResult::success();
    case DeleteStatus::Failure:
      return CredentialResult::failure();
  }
  return CredentialResult::failure();
}

std::string format_reply(const CredentialResult& result) {
  if (!result.ok) return R"({"ok":false})";
  std::string reply = R"({"key":)";
  // The key is JSON-escaped by dump. For example, a found key abc gives {"key":"abc","ok":true},
  // and a read with no entry gives {"key":null,"ok":true}.
  reply += result.key ? json(*result.key).dump() : "null";
  reply += R"(,"ok":true})";
  return reply;
}

std::optional<std::string> serve_request(std::string_view request,
                                         std::string_view credential_token,
                                         CredentialStore& store) {
  // The connection reader delivers up to MAX_BROKER_REQUEST + 1 bytes, so a 2049-byte request,
  // which may have been cut short, is refused here instead of parsed.
  if (request.size() > MAX_BROKER_REQUEST) return std::nullopt;
  if (!is_valid_utf8(request)) return std::nullopt;
  // The JSON parser skips a leading byte-order mark and stops at a NUL byte as if the input
  // ended there; neither can be part of one JSON value, so both are refused here.
  if (request.starts_with(kUtf8Bom)) return std::nullopt;
  if (request.find('\0') != std::string_view::npos) return std::nullopt;

  // With exceptions turned off, malformed text or text after the value gives a discarded result
  // instead of throwing.
  const json parsed = json::parse(request.begin(), request.end(), nullptr,
                                  /*allow_exceptions=*/false, /*ignore_comments=*/false);
  if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;

  const std::string* token = string_member(parsed, "token");
  if (!token || !token_matches(*token, credential_token)) return std::nullopt;

  const std::string* account = string_member(parsed, "account");
  const std::string* action = string_member(parsed, "action");
  const std::string* key = string_member(parsed, "key");
  // A missing or non-string account defaults to "openrouter". A missing action becomes empty,
  // which handle_credential refuses.
  const CredentialResult result = handle_credential(
      store, account ? std::string_view(*account) : std::string_view("openrouter"),
      action ? std::string_view(*action) : std::string_view(),
      key ? std::optional<std::string_view>(*key) : std::nullopt);
  return format_reply(result);
}

}  // namespace ostravine::credentials
