// The Secret Service backend against a real gnome-keyring-daemon (run through with_keyring.sh):
// save, read, replace and forget both accounts, and the form in which items are stored.
#include <libsecret/secret.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "credentials/broker.hpp"
#include "credentials/store.hpp"
#include "keyring_items.hpp"

namespace ostravine::credentials {
namespace {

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

    const auto items = testing::keyring_items(account);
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
    EXPECT_TRUE(testing::keyring_items(account).empty());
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
  // A save replaces that entry: the next read never finds the other tool's value.
  EXPECT_EQ(reply(*store, "openrouter", "save", "saved-here"), kEmpty);
  EXPECT_EQ(reply(*store, "openrouter", "read"), R"({"key":"saved-here","ok":true})");
  EXPECT_EQ(testing::keyring_items("openrouter").size(), 1u);

  EXPECT_EQ(reply(*store, "quorvex", "forget"), kEmpty);
  EXPECT_EQ(reply(*store, "openrouter", "forget"), kEmpty);
  EXPECT_TRUE(testing::keyring_items("quorvex").empty());
  EXPECT_TRUE(testing::keyring_items("openrouter").empty());
}

TEST(SecretServiceStore, AFailedSaveKeepsThePreviousKeyAndReportsTheFailure) {
  const auto store = make_platform_credential_store();
  EXPECT_EQ(reply(*store, "quorvex", "save", "the-old-key"), kEmpty);
  // A store whose collection does not exist: saving fails at the Secret Service.
  const auto failing = make_secret_service_store("/org/freedesktop/secrets/collection/absent");
  EXPECT_EQ(reply(*failing, "quorvex", "save", "the-new-key"), R"({"ok":false})");
  EXPECT_EQ(reply(*store, "quorvex", "read"), R"({"key":"the-old-key","ok":true})");
  ASSERT_EQ(testing::keyring_items("quorvex").size(), 1u);
  EXPECT_EQ(reply(*store, "quorvex", "forget"), kEmpty);
}

TEST(SecretServiceStore, ASaveOverSeveralItemsOfTheAccountLeavesOnlyTheNewKey) {
  const auto store = make_platform_credential_store();
  store_as_another_tool("openrouter", "older-one");
  EXPECT_EQ(reply(*store, "openrouter", "save", "first-here"), kEmpty);
  store_as_another_tool("openrouter", "first-here");
  EXPECT_EQ(testing::keyring_items("openrouter").size(), 2u);
  EXPECT_EQ(reply(*store, "openrouter", "save", "first-here"), kEmpty);
  const auto items = testing::keyring_items("openrouter");
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].secret, "first-here");
  EXPECT_EQ(reply(*store, "openrouter", "forget"), kEmpty);
}

}  // namespace
}  // namespace ostravine::credentials
