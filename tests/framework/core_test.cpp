// Unit tests of the framework's parts that need no display.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "framework/csp.hpp"
#include "framework/paths.hpp"
#include "framework/plugins/opener.hpp"
#include "framework/resources.hpp"
#include "framework/state.hpp"

namespace fw = ostravine::fw;

namespace app_types {
struct Counter {
  int value = 0;
};
struct Other {
  std::string text;
};
}  // namespace app_types

// ---- managed state ----

TEST(StateRegistry, HoldsOneValuePerTypeAndSharesIt) {
  fw::StateRegistry states;
  EXPECT_EQ(states.get<app_types::Counter>(), nullptr);
  states.manage(app_types::Counter{1});
  states.manage(app_types::Other{"x"});
  auto a = states.get<app_types::Counter>();
  auto b = states.get<app_types::Counter>();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a.get(), b.get());  // the same value, not copies
  a->value = 5;
  EXPECT_EQ(states.get<app_types::Counter>()->value, 5);
  EXPECT_EQ(states.get<app_types::Other>()->text, "x");
  EXPECT_FALSE(states.has<int>());
}

TEST(StateRegistryDeathTest, SecondRegistrationOfATypeIsFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        fw::StateRegistry states;
        states.manage(app_types::Counter{1});
        states.manage(app_types::Counter{2});
      },
      testing::ExitedWithCode(101), "state for type 'app_types::Counter' is already being managed");
}

TEST(StateRegistry, LookupsFromManyThreads) {
  fw::StateRegistry states;
  states.manage(app_types::Counter{7});
  std::vector<std::thread> threads;
  std::atomic<int> seen{0};
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&] {
      for (int j = 0; j < 1000; ++j) seen += states.get<app_types::Counter>()->value == 7;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(seen, 8000);
}

// ---- resource table ----

namespace {

struct Log {
  std::vector<std::string> lines;
};

class Probe : public fw::ResourceEntry {
 public:
  Probe(Log& log, std::string tag) : log_(log), tag_(std::move(tag)) {}
  ~Probe() override { log_.lines.push_back("drop " + tag_); }
  void close() override { log_.lines.push_back("close " + tag_); }

 private:
  Log& log_;
  std::string tag_;
};

class Named : public fw::ResourceEntry {
 public:
  std::string name() const override { return "app::Named"; }
};

// Adds another entry to the table while it is being dropped.
class Reentrant : public fw::ResourceEntry {
 public:
  Reentrant(fw::ResourceTable& table, Log& log) : table_(table), log_(log) {}
  ~Reentrant() override { table_.add(std::make_shared<Probe>(log_, "late")); }

 private:
  fw::ResourceTable& table_;
  Log& log_;
};

}  // namespace

TEST(ResourceTable, IdentifiersTypesAndNames) {
  Log log;  // outlives the table, whose entries write to it
  fw::ResourceTable table;
  fw::ResourceId a = table.add(std::make_shared<Probe>(log, "a"));
  fw::ResourceId b = table.add(std::make_shared<Named>());
  EXPECT_EQ(a, 1u);
  EXPECT_EQ(b, 2u);
  EXPECT_NE(table.get_as<Probe>(a), nullptr);
  EXPECT_EQ(table.get_as<Named>(a), nullptr);  // wrong type identity
  EXPECT_EQ(table.get_as<Probe>(99), nullptr);
  EXPECT_EQ(table.get(a)->name(), "(anonymous namespace)::Probe");
  EXPECT_EQ(table.get(b)->name(), "app::Named");
  EXPECT_EQ(table.get(a)->type(), std::type_index(typeid(Probe)));
}

TEST(ResourceTable, CloseCallsCloseThenDropsAndForgetsTheId) {
  Log log;  // outlives the table, whose entries write to it
  fw::ResourceTable table;
  fw::ResourceId a = table.add(std::make_shared<Probe>(log, "a"));
  table.add(std::make_shared<Probe>(log, "b"));
  EXPECT_TRUE(table.close(a));
  EXPECT_EQ(log.lines, (std::vector<std::string>{"close a", "drop a"}));
  EXPECT_FALSE(table.close(a));
  EXPECT_EQ(table.get(a), nullptr);
  EXPECT_EQ(table.size(), 1u);
  // Identifiers are not reused.
  EXPECT_EQ(table.add(std::make_shared<Named>()), 3u);
}

TEST(ResourceTable, CloseKeepsAnEntryAliveWhileOthersHoldIt) {
  Log log;  // outlives the table, whose entries write to it
  fw::ResourceTable table;
  auto held = std::make_shared<Probe>(log, "a");
  fw::ResourceId a = table.add(held);
  EXPECT_TRUE(table.close(a));
  EXPECT_EQ(log.lines, (std::vector<std::string>{"close a"}));
  held.reset();
  EXPECT_EQ(log.lines, (std::vector<std::string>{"close a", "drop a"}));
}

TEST(ResourceTable, ClearDropsOldestFirstWithoutClose) {
  Log log;  // outlives the table, whose entries write to it
  fw::ResourceTable table;
  for (const char* tag : {"1", "2", "3"}) table.add(std::make_shared<Probe>(log, tag));
  table.close(2);
  log.lines.clear();
  table.add(std::make_shared<Probe>(log, "4"));
  table.clear();
  EXPECT_EQ(log.lines, (std::vector<std::string>{"drop 1", "drop 3", "drop 4"}));
  EXPECT_EQ(table.size(), 0u);
}

TEST(ResourceTable, ADestructorMayUseTheTableDuringClear) {
  Log log;
  {
    fw::ResourceTable table;
    table.add(std::make_shared<Reentrant>(table, log));
    table.clear();  // must not deadlock
    EXPECT_EQ(table.size(), 1u);
    EXPECT_TRUE(log.lines.empty());
  }
  EXPECT_EQ(log.lines, (std::vector<std::string>{"drop late"}));
}

// ---- CSP insertion into data: pages ----

namespace {
const std::string kMeta =
    "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'self'\">";
}

TEST(CspMeta, InsertionPointsAndDecoding) {
  struct Case {
    std::string url;
    std::string html;  // expected decoded HTML
  };
  const std::vector<Case> cases = {
      {"data:text/html,<!doctype html><meta charset=utf-8><title>T</title><body>x</body>",
       "<!doctype html>" + kMeta + "<meta charset=utf-8><title>T</title><body>x</body>"},
      {"data:text/html,<html lang=en><head><title>T</title></head></html>",
       "<html lang=en><head>" + kMeta + "<title>T</title></head></html>"},
      {"data:text/html,<HTML><HEAD class=a>x", "<HTML><HEAD class=a>" + kMeta + "x"},
      {"data:text/html,<html><header>h</header>", "<html>" + kMeta + "<header>h</header>"},
      {"data:text/html,<p>plain", kMeta + "<p>plain"},
      {"data:text/html,%3Cp%3Ea%20b", kMeta + "<p>a b"},
      {"DATA:Text/HTML;charset=utf-8,<p>x", kMeta + "<p>x"},
      {"data:text/html;base64,PHA+aGk8L3A+", kMeta + "<p>hi</p>"},
      {"data:text/html,100%", kMeta + "100%"},
      // Never inside a comment, never after content.
      {"data:text/html,<!-- <head> --><p>x", "<!-- <head> -->" + kMeta + "<p>x"},
      {"data:text/html,<!doctype html><!--c--> <html><head><title>T",
       "<!doctype html><!--c--> <html><head>" + kMeta + "<title>T"},
      {"data:text/html,<p>x</p><head>", kMeta + "<p>x</p><head>"},
      {"data:text/html,<title>a <head> b</title>", kMeta + "<title>a <head> b</title>"},
  };
  for (const auto& c : cases) {
    auto out = fw::with_csp_meta(c.url, "default-src 'self'");
    ASSERT_TRUE(out.has_value()) << c.url;
    EXPECT_EQ(fw::decode_data_url_body(*out), c.html) << c.url;
  }
}

TEST(CspMeta, SerialisesWithPercentEscapesOnly) {
  auto out = fw::with_csp_meta("data:text/html;charset=utf-8;base64,PHA+aGk8L3A+#frag",
                               "default-src 'self' http://127.0.0.1:*; img-src data:");
  ASSERT_TRUE(out);
  EXPECT_EQ(*out,
            "data:text/html;charset=utf-8,%3Cmeta%20http-equiv=%22Content-Security-Policy%22%20"
            "content=%22default-src%20'self'%20http://127.0.0.1:*;%20img-src%20data:%22%3E"
            "%3Cp%3Ehi%3C/p%3E#frag");
  // No character that a URL parser would rewrite is left unescaped.
  for (char c : out->substr(0, out->find('#'))) {
    EXPECT_EQ(std::string(" \"<>`{}|\\^?").find(c), std::string::npos) << c;
  }
}

TEST(CspMeta, PolicyIsAttributeEscaped) {
  auto out = fw::with_csp_meta("data:text/html,x", "a\"b<c>&d");
  ASSERT_TRUE(out);
  EXPECT_EQ(fw::decode_data_url_body(*out),
            "<meta http-equiv=\"Content-Security-Policy\" content=\"a&quot;b&lt;c&gt;&amp;d\">x");
}

TEST(CspMeta, LeavesOtherAddressesAlone) {
  for (const char* url :
       {"https://example.com/", "data:text/plain,<p>x", "data:,<p>x", "data:text/html",
        "data:text/html;base64,***", "about:blank", "data:text/htmlx,<p>"}) {
    EXPECT_FALSE(fw::with_csp_meta(url, "default-src 'self'")) << url;
  }
}

// ---- path resolver ----

namespace {
fw::EnvLookup env_of(std::map<std::string, std::string> vars) {
  return [vars](const char* name) -> std::optional<std::string> {
    auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}
}  // namespace

TEST(Paths, LogDirectory) {
  struct Case {
    std::map<std::string, std::string> env;
    std::optional<std::string> expected;
  };
  const std::vector<Case> cases = {
      {{{"XDG_DATA_HOME", "/x/data"}, {"HOME", "/home/u"}}, "/x/data/app.id/logs"},
      {{{"HOME", "/home/u"}}, "/home/u/.local/share/app.id/logs"},
      {{{"XDG_DATA_HOME", ""}, {"HOME", "/home/u"}}, "/home/u/.local/share/app.id/logs"},
      {{{"XDG_DATA_HOME", "relative/dir"}, {"HOME", "/home/u"}},
       "/home/u/.local/share/app.id/logs"},
      {{{"USERPROFILE", "/profile"}}, std::nullopt},  // the log base never uses USERPROFILE
      {{}, std::nullopt},
  };
  for (const auto& c : cases) {
    auto dir = fw::app_log_dir_for(env_of(c.env), "app.id");
    if (c.expected) {
      ASSERT_TRUE(dir.has_value());
      EXPECT_EQ(dir->string(), *c.expected);
    } else {
      EXPECT_FALSE(dir.has_value()) << dir->string();
    }
  }
  EXPECT_FALSE(fw::app_log_dir_for(env_of({{"HOME", "/h"}}), ""));
}

TEST(Paths, UserProfilePrefersUserprofile) {
  EXPECT_EQ(fw::user_profile_dir(env_of({{"USERPROFILE", "/p"}, {"HOME", "/h"}}))->string(), "/p");
  EXPECT_EQ(fw::user_profile_dir(env_of({{"USERPROFILE", ""}, {"HOME", "/h"}}))->string(), "/h");
  EXPECT_FALSE(fw::user_profile_dir(env_of({})));
}

TEST(Paths, ResourceDirIsTheExecutablesDirectory) {
  fw::PathResolver paths("app.id", env_of({}));
  auto dir = paths.resource_dir();
  ASSERT_TRUE(dir);
  EXPECT_TRUE(std::filesystem::exists(*dir / "fw_core_test"));
}

// ---- opener scope ----

TEST(OpenerScope, GlobPatterns) {
  const std::vector<std::string> scope = {"mailto:*", "tel:*", "http://*", "https://*"};
  struct Case {
    const char* url;
    bool allowed;
  };
  const std::vector<Case> cases = {
      {"https://example.com/a?b#c", true},
      {"http://127.0.0.1:3000/", true},
      {"HTTPS://example.com/", true},  // schemes compare in lower case
      {"mailto:someone@example.com", true},
      {"tel:+420123456", true},
      // Kept by a browser, forbidden by RFC 3986: still links to open.
      {"https://example.com/search?q=a|b", true},
      {"https://example.com/list?filter[a]=1", true},
      {"https://example.com/{x}/^y#a#b", true},
      {"https://example.com/caf\xC3\xA9 menu", true},
      {"mailto:a@example.com?subject=[x]|y", true},
      {"file:///etc/passwd", false},
      {"file:///tmp/a|b", false},
      {"javascript:alert([1]|{2})", false},
      {"data:text/html,<a>|</a>", false},
      {"javascript:alert(1)", false},
      {"ftp://example.com/", false},
      {"https:", false},                 // not matched by "https://*"
      {"example.com/https://x", false},  // not an absolute URL
      {"", false},
      {"not a url", false},
  };
  for (const auto& c : cases) EXPECT_EQ(fw::opener::url_in_scope(c.url, scope), c.allowed) << c.url;
}

TEST(OpenerScope, DeniedWinsAndStarMatchesAnyRun) {
  EXPECT_FALSE(fw::opener::url_in_scope("https://evil.example/x", {"https://*"},
                                        {"https://evil.example/*"}));
  EXPECT_TRUE(fw::opener::url_in_scope("https://good.example/x", {"https://*"},
                                       {"https://evil.example/*"}));
  EXPECT_TRUE(fw::opener::url_in_scope("https://a.example/p/q", {"https://*.example/*/q"}));
  EXPECT_FALSE(fw::opener::url_in_scope("https://a.example/p/r", {"https://*.example/*/q"}));
  EXPECT_FALSE(fw::opener::url_in_scope("https://a.example/", {}));
}
