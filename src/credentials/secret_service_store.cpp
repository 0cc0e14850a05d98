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
  SecretServiceEntry(std::string service, std::string account, std::string collection)
      : service_(std::move(service)),
        account_(std::move(account)),
        collection_(std::move(collection)) {}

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

  // Stores the new secret first, replacing the item with the same attributes, and only then
  // removes the account's other items (left by other tools), so that a failed save never loses
  // the key that was there and a later read can only find the new one.
  bool store_secret(std::string_view secret) override {
    const std::string text(secret);
    const std::string label = credential_target_name(service_, account_);
    GError* error = nullptr;
    const gboolean stored = secret_password_store_sync(
        &kCredentialSchema, collection_.c_str(), label.c_str(), text.c_str(), nullptr, &error,
        "service", service_.c_str(), "account", account_.c_str(), nullptr);
    if (error) {
      g_error_free(error);
      return false;
    }
    return stored && remove_others_than(text);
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
  // Deletes every item of the account but one that holds `kept`; false when no item holds it or
  // an item could not be looked at or deleted.
  bool remove_others_than(const std::string& kept) {
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
    if (!service) {
      if (error) g_error_free(error);
      return false;
    }
    GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
    g_hash_table_insert(attributes, const_cast<char*>("service"),
                        const_cast<char*>(service_.c_str()));
    g_hash_table_insert(attributes, const_cast<char*>("account"),
                        const_cast<char*>(account_.c_str()));
    GList* found = secret_service_search_sync(
        service, &kCredentialSchema, attributes,
        static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK |
                                       SECRET_SEARCH_LOAD_SECRETS),
        nullptr, &error);
    g_hash_table_unref(attributes);
    bool ok = error == nullptr;
    if (error) g_error_free(error);
    bool keeping = false;
    for (GList* l = found; ok && l; l = l->next) {
      SecretItem* item = SECRET_ITEM(l->data);
      bool holds_kept = false;
      if (SecretValue* value = secret_item_get_secret(item)) {
        gsize length = 0;
        const gchar* bytes = secret_value_get(value, &length);
        holds_kept = bytes && std::string_view(bytes, length) == kept;
        secret_value_unref(value);
      }
      if (holds_kept && !keeping) {
        keeping = true;
        continue;
      }
      GError* delete_error = nullptr;
      if (!secret_item_delete_sync(item, nullptr, &delete_error)) ok = false;
      if (delete_error) g_error_free(delete_error);
    }
    g_list_free_full(found, g_object_unref);
    g_object_unref(service);
    return ok && keeping;
  }

  std::string service_;
  std::string account_;
  std::string collection_;
};

class SecretServiceStore final : public CredentialStore {
 public:
  explicit SecretServiceStore(std::string collection) : collection_(std::move(collection)) {}
  std::unique_ptr<CredentialEntry> open_entry(std::string_view service,
                                              std::string_view user) override {
    return std::make_unique<SecretServiceEntry>(std::string(service), std::string(user),
                                                collection_);
  }

 private:
  std::string collection_;
};

}  // namespace

std::unique_ptr<CredentialStore> make_secret_service_store(std::string collection) {
  return std::make_unique<SecretServiceStore>(std::move(collection));
}

std::unique_ptr<CredentialStore> make_platform_credential_store() {
  return make_secret_service_store(SECRET_COLLECTION_DEFAULT);
}

}  // namespace ostravine::credentials

#endif  // !_WIN32
