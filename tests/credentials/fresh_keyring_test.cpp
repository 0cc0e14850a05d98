// The Secret Service backend against a gnome-keyring-daemon that has no keyring yet (run through
// with_fresh_keyring.sh): the first save waits while the daemon asks the user for the new
// keyring's password (seconds, longer than any quick request would wait), creates the default
// keyring and succeeds; the key is then there to read.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "credentials/broker.hpp"
#include "credentials/store.hpp"
#include "keyring_items.hpp"

namespace ostravine::credentials {
namespace {

TEST(FreshKeyring, TheFirstSaveCreatesTheDefaultKeyringAndSucceeds) {
  const auto store = make_platform_credential_store();
  EXPECT_EQ(format_reply(handle_credential(*store, "openrouter", "read", std::nullopt)),
            R"({"key":null,"ok":true})");
  EXPECT_EQ(format_reply(handle_credential(*store, "openrouter", "save", "sk-first-save")),
            R"({"key":null,"ok":true})");
  // The daemon did ask (this is the keyring's first collection), once.
  const char* prompts = std::getenv("FRESH_KEYRING_PROMPTS");
  ASSERT_NE(prompts, nullptr) << "run through with_fresh_keyring.sh";
  std::ifstream in(prompts);
  int answered = 0;
  for (std::string line; std::getline(in, line);) ++answered;
  EXPECT_EQ(answered, 1);

  EXPECT_EQ(format_reply(handle_credential(*store, "openrouter", "read", std::nullopt)),
            R"({"key":"sk-first-save","ok":true})");
  const auto items = testing::keyring_items("openrouter");
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].secret, "sk-first-save");
}

}  // namespace
}  // namespace ostravine::credentials
