// The credential-store client the broker talks to: one entry per (service, user), with the
// three operations the broker relies on. Backends: the Secret Service (libsecret) on Linux and
// the Windows Credential Manager on Windows.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace ostravine::credentials {

enum class ReadStatus { Found, NoEntry, Failure };

struct SecretRead {
  ReadStatus status = ReadStatus::Failure;
  std::string text;  // the secret, only when status is Found
};

enum class DeleteStatus { Deleted, NoEntry, Failure };

class CredentialEntry {
 public:
  virtual ~CredentialEntry() = default;
  // The stored secret as text; NoEntry when nothing is stored; Failure for every other error,
  // including a stored secret that is not valid text.
  virtual SecretRead read_secret() = 0;
  // Creates the entry or replaces its secret. True on success.
  virtual bool store_secret(std::string_view secret) = 0;
  virtual DeleteStatus delete_entry() = 0;
};

class CredentialStore {
 public:
  virtual ~CredentialStore() = default;
  // The entry for `service` and `user`; nullptr when the store cannot open it.
  virtual std::unique_ptr<CredentialEntry> open_entry(std::string_view service,
                                                      std::string_view user) = 0;
};

// The name by which an entry is found: the user, a full stop, then the service
// ("openrouter.dev.ostravine.desktop"). Also the label of the Secret Service item.
std::string credential_target_name(std::string_view service, std::string_view user);

// The store of this platform: the Windows Credential Manager on Windows, the Secret Service
// elsewhere.
std::unique_ptr<CredentialStore> make_platform_credential_store();

#ifndef _WIN32
// The Secret Service store saving new items into the collection with this alias or path (the
// platform store uses the default collection); reads and removals cover every collection.
std::unique_ptr<CredentialStore> make_secret_service_store(std::string collection);
#endif

}  // namespace ostravine::credentials
