// The Windows Credential Manager backend: one generic credential per account, target name
// "<account>.<service>", user name = account, enterprise persistence, no attributes, the key as
// UTF-16LE without a terminator. Entries written by earlier versions have this same form.
#ifdef _WIN32

#include <windows.h>
#include <wincred.h>

#include <string>

#include "credentials/encoding.hpp"
#include "credentials/store.hpp"

#ifndef OSTRAVINE_VERSION
#define OSTRAVINE_VERSION "0"
#endif

namespace ostravine::credentials {
namespace {

const wchar_t kComment[] = L"Ostravine credential broker " OSTRAVINE_VERSION;

std::wstring to_wide(const std::u16string& units) { return std::wstring(units.begin(), units.end()); }

class WindowsCredentialEntry final : public CredentialEntry {
 public:
  WindowsCredentialEntry(std::wstring target, std::wstring user)
      : target_(std::move(target)), user_(std::move(user)) {}

  SecretRead read_secret() override {
    PCREDENTIALW credential = nullptr;
    if (!CredReadW(target_.c_str(), CRED_TYPE_GENERIC, 0, &credential)) {
      const DWORD error = GetLastError();
      return {error == ERROR_NOT_FOUND ? ReadStatus::NoEntry : ReadStatus::Failure, {}};
    }
    auto text = decode_utf16le(
        std::span<const std::uint8_t>(credential->CredentialBlob, credential->CredentialBlobSize));
    CredFree(credential);
    if (!text) return {ReadStatus::Failure, {}};
    return {ReadStatus::Found, std::move(*text)};
  }

  bool store_secret(std::string_view secret) override {
    auto blob = encode_utf16le(secret);
    if (!blob) return false;
    CREDENTIALW credential{};
    credential.Flags = 0;
    credential.Type = CRED_TYPE_GENERIC;
    credential.TargetName = target_.data();
    credential.Comment = const_cast<LPWSTR>(kComment);
    credential.CredentialBlobSize = static_cast<DWORD>(blob->size());
    credential.CredentialBlob = reinterpret_cast<LPBYTE>(blob->data());
    credential.Persist = CRED_PERSIST_ENTERPRISE;
    credential.AttributeCount = 0;
    credential.Attributes = nullptr;
    credential.TargetAlias = nullptr;
    credential.UserName = user_.data();
    return CredWriteW(&credential, 0) != FALSE;
  }

  DeleteStatus delete_entry() override {
    if (CredDeleteW(target_.c_str(), CRED_TYPE_GENERIC, 0)) return DeleteStatus::Deleted;
    return GetLastError() == ERROR_NOT_FOUND ? DeleteStatus::NoEntry : DeleteStatus::Failure;
  }

 private:
  std::wstring target_;
  std::wstring user_;
};

class WindowsCredentialStore final : public CredentialStore {
 public:
  std::unique_ptr<CredentialEntry> open_entry(std::string_view service,
                                              std::string_view user) override {
    const auto target = utf8_to_utf16(credential_target_name(service, user));
    const auto user_name = utf8_to_utf16(user);
    if (!target || !user_name) return nullptr;
    return std::make_unique<WindowsCredentialEntry>(to_wide(*target), to_wide(*user_name));
  }
};

}  // namespace

std::unique_ptr<CredentialStore> make_platform_credential_store() {
  return std::make_unique<WindowsCredentialStore>();
}

}  // namespace ostravine::credentials

#endif  // _WIN32
