#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "navigation.h"
#include "pages.h"
#include "url.h"

namespace ostravine {
namespace {

Url url(std::string_view text) {
  auto parsed = Url::parse(text);
  EXPECT_TRUE(parsed) << text;
  return parsed ? *parsed : *Url::parse("about:invalid");
}

TEST(UrlParse, SchemeHostPortAsTheParserWritesThem) {
  struct Case {
    std::string_view text;
    std::string scheme;
    std::optional<std::string> host;
    std::optional<std::uint16_t> port;
  };
  const Case cases[] = {
      {"http://127.0.0.1:49823/", "http", "127.0.0.1", 49823},
      {"HTTP://LocalHost:8080/a?b#c", "http", "localhost", 8080},
      {"http://[0:0:0:0:0:0:0:1]:5/", "http", "[::1]", 5},
      {"https://example.com", "https", "example.com", std::nullopt},
      {"mailto:someone@example.com", "mailto", std::nullopt, std::nullopt},
      {"data:text/html,<p>a b</p>", "data", std::nullopt, std::nullopt},
      {"http://127.0.0.1:7/#/thread/codex:a|b^c#d", "http", "127.0.0.1", 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto u = Url::parse(c.text);
    ASSERT_TRUE(u);
    EXPECT_EQ(u->text(), c.text);
    EXPECT_EQ(u->scheme(), c.scheme);
    EXPECT_EQ(u->host(), c.host);
    EXPECT_EQ(u->port(), c.port);
  }
  for (std::string_view bad : {"", "127.0.0.1:80", "/relative", "http://127.0.0.1:49823 ready",
                               "http://127.0.0.1:65536/", "http://a b/", "http://", "http:///x",
                               "http://:5/", "https://"}) {
    EXPECT_FALSE(Url::parse(bad)) << bad;
  }
}

TEST(UrlOrigin, SchemeHostAndPortWithDefaults) {
  EXPECT_TRUE(url("http://127.0.0.1/x").same_origin(url("http://127.0.0.1:80/y")));
  EXPECT_TRUE(url("https://a.example/").same_origin(url("https://a.example:443/")));
  EXPECT_FALSE(url("http://127.0.0.1:1/").same_origin(url("https://127.0.0.1:1/")));
  EXPECT_FALSE(url("http://127.0.0.1:1/").same_origin(url("http://127.0.0.1:2/")));
  EXPECT_FALSE(url("http://127.0.0.1:1/").same_origin(url("http://localhost:1/")));
  // Opaque origins never match, not even themselves.
  EXPECT_FALSE(url("data:text/html,x").same_origin(url("data:text/html,x")));
  EXPECT_FALSE(url("file:///tmp/x").same_origin(url("file:///tmp/x")));
}

TEST(IsExternal, TableOfAddresses) {
  struct Case {
    std::string_view text;
    bool external;
  };
  const Case cases[] = {
      {"mailto:someone@example.com", true},
      {"https://example.com/docs", true},
      {"http://example.com/", true},
      {"https://127.0.0.2/", true},
      {"http://localhost:3137/", false},
      {"https://localhost/", false},
      {"http://127.0.0.1:49823/api", false},
      {"http://[::1]:80/", false},
      {"http://ipc.localhost/plugin", false},
      {"http://app.localhost/index.html", false},
      {"tel:+15551234", false},
      {"file:///etc/passwd", false},
      {"about:blank", false},
      {"data:text/html,hello", false},
      {"javascript:alert(1)", false},
      {"ftp://example.com/", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_external(url(c.text)), c.external) << c.text;
}

TEST(IsAllowedNavigation, BeforeTheServerIsKnownOnlyBuiltInPages) {
  for (std::string_view page : BUILT_IN_PAGES) EXPECT_TRUE(is_allowed_navigation(page, {}));
  for (std::string_view other : {"http://127.0.0.1:3137/", "http://localhost:3137/",
                                 "about:blank", "data:text/html,hello", "http://app.localhost/"}) {
    EXPECT_FALSE(is_allowed_navigation(other, {})) << other;
  }
  // A truncated or extended built-in page is another data: address.
  EXPECT_FALSE(is_allowed_navigation(STARTING_PAGE.substr(0, 200), {}));
  EXPECT_FALSE(is_allowed_navigation(std::string(NEEDS_NODE_PAGE) + "<script>x</script>", {}));
}

TEST(IsAllowedNavigation, StartingPageInTheFormTheWebviewFirstLoads) {
  const std::string loaded = "data:text/html,<meta http-equiv=Content-Security-Policy "
                             "content=\"default-src 'self'\">...";
  EXPECT_TRUE(is_allowed_navigation(loaded, {}, loaded));
  EXPECT_FALSE(is_allowed_navigation(loaded, {}));
  EXPECT_FALSE(is_allowed_navigation("data:text/html,other", {}, loaded));
}

TEST(IsAllowedNavigation, WithTheServerOnlyItsOrigin) {
  const std::optional<Url> server = url("http://127.0.0.1:49823");
  struct Case {
    std::string_view text;
    bool allowed;
  };
  const Case cases[] = {
      {"http://127.0.0.1:49823/", true},
      {"http://127.0.0.1:49823/any/path?q=1#/thread/x", true},
      {"http://127.0.0.1:49824/", false},
      {"http://localhost:49823/", false},
      {"https://127.0.0.1:49823/", false},
      {"http://127.0.0.1/", false},
      {"http://[::1]:49823/", false},
      {"http://app.localhost/index.html", false},
      {"data:text/html,hello", false},
      {"about:blank", false},
      {"file:///tmp/x", false},
      {"tel:+15551234", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_allowed_navigation(c.text, server), c.allowed) << c.text;
  for (std::string_view page : BUILT_IN_PAGES) EXPECT_TRUE(is_allowed_navigation(page, server));
}

TEST(MainWindowHandlers, ExternalAddressesGoToTheOpenerAndNeverStay) {
  ServerUrlSlot slot;
  std::vector<std::string> opened;
  OpenExternally open = [&](const std::string& u) { opened.push_back(u); };

  EXPECT_FALSE(on_main_navigation("https://example.com/docs", slot, {}, open));
  EXPECT_FALSE(on_main_navigation("mailto:a@example.com", slot, {}, open));
  EXPECT_FALSE(on_main_navigation("tel:+15551234", slot, {}, open));
  EXPECT_FALSE(on_main_navigation("http://127.0.0.1:49823/", slot, {}, open));
  EXPECT_TRUE(on_main_navigation(STARTING_PAGE, slot, {}, open));
  EXPECT_EQ(opened, (std::vector<std::string>{"https://example.com/docs", "mailto:a@example.com"}));

  slot.store(url("http://127.0.0.1:49823"));
  EXPECT_TRUE(on_main_navigation("http://127.0.0.1:49823/#/settings", slot, {}, open));
  EXPECT_FALSE(on_main_navigation("http://127.0.0.1:49824/", slot, {}, open));
  EXPECT_TRUE(on_main_navigation(COULD_NOT_START_PAGE, slot, {}, open));
  EXPECT_EQ(opened.size(), 2u);

  // A failing opener changes nothing: the navigation is cancelled all the same.
  OpenExternally failing = [](const std::string&) { throw std::runtime_error("no handler"); };
  EXPECT_FALSE(on_main_navigation("https://example.com/", slot, {}, failing));
}

TEST(MainWindowHandlers, NewWindowsAreAlwaysDenied) {
  std::vector<std::string> opened;
  OpenExternally open = [&](const std::string& u) { opened.push_back(u); };
  EXPECT_EQ(on_main_new_window("https://example.com/", open), NewWindowResponse::Deny);
  EXPECT_EQ(on_main_new_window("http://127.0.0.1:49823/", open), NewWindowResponse::Deny);
  EXPECT_EQ(on_main_new_window("about:blank", open), NewWindowResponse::Deny);
  EXPECT_EQ(opened, std::vector<std::string>{"https://example.com/"});
}

}  // namespace
}  // namespace ostravine
