#include "keyring_items.hpp"

#include <libsecret/secret.h>

#include <gtest/gtest.h>

namespace ostravine::credentials::testing {

std::vector<KeyringItem> keyring_items(const std::string& account) {
  GError* error = nullptr;
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
  if (!service) {
    ADD_FAILURE() << "no Secret Service: " << (error ? error->message : "");
    if (error) g_error_free(error);
    return {};
  }
  GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
  g_hash_table_insert(attributes, const_cast<char*>("account"), const_cast<char*>(account.c_str()));
  GList* found = secret_service_search_sync(
      service, nullptr, attributes,
      static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK |
                                     SECRET_SEARCH_LOAD_SECRETS),
      nullptr, &error);
  if (error) {
    ADD_FAILURE() << "keyring search failed: " << error->message;
    g_error_free(error);
  }
  std::vector<KeyringItem> out;
  for (GList* l = found; l; l = l->next) {
    auto* item = SECRET_ITEM(l->data);
    KeyringItem k;
    gchar* label = secret_item_get_label(item);
    k.label = label ? label : "";
    g_free(label);
    GHashTable* attrs = secret_item_get_attributes(item);
    if (auto* v = static_cast<const char*>(g_hash_table_lookup(attrs, "service"))) k.service = v;
    if (auto* v = static_cast<const char*>(g_hash_table_lookup(attrs, "account"))) k.account = v;
    g_hash_table_unref(attrs);
    if (SecretValue* value = secret_item_get_secret(item)) {
      gsize length = 0;
      const gchar* bytes = secret_value_get(value, &length);
      if (bytes) k.secret.assign(bytes, length);
      secret_value_unref(value);
    }
    out.push_back(std::move(k));
  }
  g_list_free_full(found, g_object_unref);
  g_hash_table_unref(attributes);
  g_object_unref(service);
  return out;
}

}  // namespace ostravine::credentials::testing
