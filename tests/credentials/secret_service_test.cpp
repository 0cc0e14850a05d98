// The Secret Service backend against a real gnome-keyring-daemon (run through with_keyring.sh):
// save, read, replace and forget both accounts, and the form in which items are stored.
#include <libsecret/secret.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "credentials/broker.hpp"
#include "credentials/store.hpp"

namespace ostravine::credentials {
namespace {

struct StoredItem {
  std::string label;
  std::string service;
  std::string account;
  std::string secret;
};

// Every item of the default keyring with the given account attribute, as another client sees it.
std::vector<StoredItem> items_for(const std::string& account) {
  GError* error = nullptr;
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
  EXPECT_EQ(error, nullptr);
  if (!service) return {};
  GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
  g_hash_table_insert(attributes, const_cast<char*>("account"), const_cast<char*>(account.c_str()));
  GList* found = secret_service_search_sync(
      service, nullptr, attributes,
      static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK |
                                     SECRET_SEARCH_LOAD_SECRETS),
      nullptr, &error);
  EXPECT_EQ(error, nullptr);
  std::vector<StoredItem> out;
  for (GList* l = found; l; l = l->next) {
    auto* item = SECRET_ITEM(l->data);
    StoredItem s;
    gchar* label = secret_item_get_label(item);
    s.label = label;
    g_free(label);
    GHashTable* attrs = secret_item_get_attributes(item);
    if (auto* v = static_cast<const char*>(g_hash_table_lookup(attrs, "service"))) s.service = v;
    if (auto* v = static_cast<const char*>(g_hash_table_lookup(attrs, "account"))) s.account = v;
    g_hash_table_unref(attrs);
    if (SecretValue* value = secret_item_get_secret(item)) {
      s.secret = secret_value_get_text(value);
      secret_value_unref(value);
    }
    out.push_back(s);
  }
  g_list_free_full(found, g_object_unref);
  g_hash_table_unref(attributes);
  g_object_unref(service);
  return out;
}

// Stores an item the way another Secret Service tool would: a schema of its own, the same two
// attributes.
void store_as_another_tool(const std::string& account, const std::string& secret) {
  SecretSchema schema{};
  schema.name = "org.example.OtherTool";
  schema.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
  schema.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
  GError* error = nullptr;
  secret_password_store_sync(&schema, SECRET_COLLECTION_DEFAULT, "written elsewhere",
                             secret.c_str(), nullptr, &error, "service", "dev.ostravine.desktop",
                             "account", account.c_str(), nullptr);
  ASSERT_EQ(error, nullptr) << error->message;
}

std::string reply(CredentialStore& store, std::string_view account, std::string_view action,
                  std::optional<std::string_view> key = std::nullopt) {
  return format_reply(handle_credential(store, account, action, key));
}

const std::string kEmpty = R"({"key":null,"ok":true})";

TEST(SecretServiceStore, SavesReadsReplacesAndForgetsBothAccounts) {
  const auto store = make_platform_credential_store();
  for (const std::string account : {"openrouter", "quorvex"}) {
    SCOPED_TRACE(account);
    EXPECT_EQ(reply(*store, account, "read"), kEmpty);
    EXPECT_EQ(reply(*store, account, "save", account + "-first"), kEmpty);
    EXPECT_EQ(reply(*store, account, "read"), R"({"key":")" + account + R"(-first","ok":true})");
    EXPECT_EQ(reply(*store, account, "save", account + "-second\"\\"), kEmpty);
    EXPECT_EQ(reply(*store, account, "read"),
              R"({"key":")" + account + R"(-second\"\\","ok":true})");

    const auto items = items_for(account);
    ASSERT_EQ(items.size(), 1u) << "a replaced key must not leave a second item";
    EXPECT_EQ(items[0].label, account + ".dev.ostravine.desktop");
    EXPECT_EQ(items[0].service, "dev.ostravine.desktop");
    EXPECT_EQ(items[0].account, account);
    EXPECT_EQ(items[0].secret, account + "-second\"\\");
  }
  // Both accounts are kept apart.
  EXPECT_EQ(reply(*store, "openrouter", "read"), R"({"key":"openrouter-second\"\\","ok":true})");

  for (const std::string account : {"openrouter", "quorvex"}) {
    SCOPED_TRACE(account);
    EXPECT_EQ(reply(*store, account, "forget"), kEmpty);
    EXPECT_TRUE(items_for(account).empty());
    EXPECT_EQ(reply(*store, account, "read"), kEmpty);
    EXPECT_EQ(reply(*store, account, "forget"), kEmpty);
  }
}

TEST(SecretServiceStore, FindsItemsOfOtherToolsByTheirAttributes) {
  const auto store = make_platform_credential_store();
  store_as_another_tool("quorvex", "from-elsewhere");
  EXPECT_EQ(reply(*store, "quorvex", "read"), R"({"key":"from-elsewhere","ok":true})");
  store_as_another_tool("openrouter", "has a space");
  EXPECT_EQ(reply(*store, "openrouter", "read"), R"({"ok":false})");

  EXPECT_EQ(reply(*store, "quorvex", "forget"), kEmpty);
  EXPECT_EQ(reply(*store, "openrouter", "forget"), kEmpty);
  EXPECT_TRUE(items_for("quorvex").empty());
  EXPECT_TRUE(items_for("openrouter").empty());
}

}  // namespace
}  // namespace ostravine::credentials
