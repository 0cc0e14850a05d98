// The Secret Service backend (libsecret): one item per account in the default collection,
// found by the attributes `service` and `account`, labelled "<account>.<service>".
#ifndef _WIN32

#include <libsecret/secret.h>

#include <string>

#include "credentials/encoding.hpp"
#include "credentials/store.hpp"

namespace ostravine::credentials {
namespace {

// Items are matched by their two attributes alone, not by the schema name, so an item that
// another Secret Service tool stored with the same attributes is the same entry.
SecretSchema make_credential_schema() {
  SecretSchema schema{};
  schema.name = "dev.ostravine.desktop.Credential";
  schema.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
  schema.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
  schema.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
  return schema;
}
const SecretSchema kCredentialSchema = make_credential_schema();

class SecretServiceEntry final : public CredentialEntry {
 public:
  SecretServiceEntry(std::string service, std::string account)
      : service_(std::move(service)), account_(std::move(account)) {}

  SecretRead read_secret() override {
    GError* error = nullptr;
    SecretValue* value =
        secret_password_lookup_binary_sync(&kCredentialSchema, nullptr, &error, "service",
                                           service_.c_str(), "account", account_.c_str(), nullptr);
    if (error) {
      g_error_free(error);
      if (value) secret_value_unref(value);
      return {ReadStatus::Failure, {}};
    }
    if (!value) return {ReadStatus::NoEntry, {}};
    gsize length = 0;
    const gchar* bytes = secret_value_get(value, &length);
    SecretRead result{ReadStatus::Failure, {}};
    if (bytes && is_valid_utf8(std::string_view(bytes, length))) {
      result = {ReadStatus::Found, std::string(bytes, length)};
    }
    secret_value_unref(value);
    return result;
  }

  bool store_secret(std::string_view secret) override {
    const std::string text(secret);
    const std::string label = credential_target_name(service_, account_);
    GError* error = nullptr;
    // One entry per account: items that other tools stored with the same attributes go first,
    // so that a later read can only find this key.
    secret_password_clear_sync(&kCredentialSchema, nullptr, &error, "service", service_.c_str(),
                               "account", account_.c_str(), nullptr);
    if (error) {
      g_error_free(error);
      return false;
    }
    const gboolean stored = secret_password_store_sync(
        &kCredentialSchema, SECRET_COLLECTION_DEFAULT, label.c_str(), text.c_str(), nullptr,
        &error, "service", service_.c_str(), "account", account_.c_str(), nullptr);
    if (error) g_error_free(error);
    return stored && !error;
  }

  DeleteStatus delete_entry() override {
    GError* error = nullptr;
    const gboolean removed = secret_password_clear_sync(&kCredentialSchema, nullptr, &error,
                                                        "service", service_.c_str(), "account",
                                                        account_.c_str(), nullptr);
    if (error) {
      g_error_free(error);
      return DeleteStatus::Failure;
    }
    return removed ? DeleteStatus::Deleted : DeleteStatus::NoEntry;
  }

 private:
  std::string service_;
  std::string account_;
};

class SecretServiceStore final : public CredentialStore {
 public:
  std::unique_ptr<CredentialEntry> open_entry(std::string_view service,
                                              std::string_view user) override {
    return std::make_unique<SecretServiceEntry>(std::string(service), std::string(user));
  }
};

}  // namespace

std::unique_ptr<CredentialStore> make_platform_credential_store() {
  return std::make_unique<SecretServiceStore>();
}

}  // namespace ostravine::credentials

#endif  // !_WIN32
