#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <set>

#include "net.h"
#include "paths.h"
#include "port.h"
#include "supervisor.h"
#include "temp_dir.h"
#include "token.h"

namespace ostravine {
namespace {

namespace fs = std::filesystem;

TEST(ReadinessLine, AddressExtraction) {
  struct Case {
    std::string_view line;
    std::optional<std::string> address;
  };
  const Case cases[] = {
      {"Local server listening on http://127.0.0.1:49823\n", "http://127.0.0.1:49823"},
      {"Local server listening on http://127.0.0.1:49823\r\n", "http://127.0.0.1:49823"},
      {"http://127.0.0.1:1\n", "http://127.0.0.1:1"},
      {"a http://127.0.0.1:5 \t and http://other:6\n", "http://127.0.0.1:5 \t and"},
      {"http:// 127.0.0.1:5 http://x\n", "http://127.0.0.1:5"},
      {"listening on https://127.0.0.1:443\n", std::nullopt},
      {"ready\n", std::nullopt},
      {"", std::nullopt},
      {"http://\n", "http://"},
      {"x http://127.0.0.1:9\u2003\n", "http://127.0.0.1:9"},
  };
  for (const Case& c : cases) EXPECT_EQ(extract_server_address(c.line), c.address) << c.line;
}

// Writes `bytes` into a pipe, closes it unless `keep_open`, and reads the first line from it.
std::optional<std::string> first_line_of(std::string_view bytes) {
  int fds[2];
  EXPECT_EQ(::pipe(fds), 0);
  EXPECT_EQ(::write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ::close(fds[1]);
  return read_first_line(fds[0]);
}

TEST(ReadinessLine, FirstLineReader) {
  EXPECT_EQ(first_line_of("http://127.0.0.1:1\r\nsecond\n"), "http://127.0.0.1:1\r\n");
  EXPECT_EQ(first_line_of("no line end"), "no line end");
  EXPECT_EQ(first_line_of(""), "");
  EXPECT_EQ(first_line_of("http://127.0.0.1:1\xff\n"), std::nullopt);
  // A line longer than the reader's buffer is read whole.
  std::string long_line(3 * READER_BUFFER_SIZE, 'x');
  EXPECT_EQ(first_line_of(long_line + " http://127.0.0.1:2\nmore"), long_line + " http://127.0.0.1:2\n");
}

TEST(ServerPortFile, LenientParsing) {
  struct Case {
    std::string_view contents;
    std::optional<std::uint16_t> port;
  };
  const Case cases[] = {
      {"49823", 49823},
      {"49823\r\n", 49823},
      {"  49823  ", 49823},
      {"\t49823\n\n", 49823},
      {"+49823", 49823},
      {"0049823", 49823},
      {"\u00a049823\u3000", 49823},
      {"1", 1},
      {"65535", 65535},
      {"0", std::nullopt},
      {"-1", std::nullopt},
      {"65536", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"498a23", std::nullopt},
      {"4 9823", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"+", std::nullopt},
      {"++1", std::nullopt},
      {"0x10", std::nullopt},
      {"49823\xff", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_server_port(c.contents), c.port) << c.contents;
}

TEST(ServerPortFile, ChoiceAndWriting) {
  TempDir dir;
  fs::path data = dir.path();
  // The remembered port wins when it can be bound; the file is not rewritten.
  std::uint16_t free_port = pick_free_port(std::nullopt);
  ASSERT_NE(free_port, 0);
  write_file(data / "server-port", std::to_string(free_port) + "\r\n");
  EXPECT_EQ(choose_server_port(data), free_port);
  EXPECT_EQ(read_file(data / "server-port"), std::to_string(free_port) + "\r\n");

  // A busy remembered port falls through (to 3137 when free, else a fresh port that is written).
  auto busy = TcpListener::bind_loopback(0);
  ASSERT_TRUE(busy);
  std::string busy_text = std::to_string(*busy->local_port());
  write_file(data / "server-port", busy_text);
  std::uint16_t chosen = choose_server_port(data);
  EXPECT_NE(std::to_string(chosen), busy_text);
  if (chosen == DEFAULT_SERVER_PORT) {
    EXPECT_EQ(read_file(data / "server-port"), busy_text);
  } else {
    EXPECT_EQ(read_file(data / "server-port"), std::to_string(chosen));
  }

  // pick_free_port writes the bare digits.
  std::uint16_t picked = pick_free_port(data);
  ASSERT_NE(picked, 0);
  EXPECT_EQ(read_file(data / "server-port"), std::to_string(picked));
  EXPECT_TRUE(test_bind(picked));
  EXPECT_FALSE(test_bind(*busy->local_port()));
}

TEST(VerbatimPrefix, StrippedOnlyAtTheStart) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {R"(\\?\UNC\server\share\dir)", R"(\\server\share\dir)"},
      {R"(\\?\C:\Program Files\Ostravine)", R"(C:\Program Files\Ostravine)"},
      {R"(\\?\unc\server\share)", R"(unc\server\share)"},
      {R"(C:\plain)", R"(C:\plain)"},
      {R"(\\server\share)", R"(\\server\share)"},
      {"/usr/lib/ostravine", "/usr/lib/ostravine"},
      {R"(x\\?\C:\)", R"(x\\?\C:\)"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(strip_verbatim_prefix(c.in).string(), c.out) << c.in;
  // Undecodable bytes become U+FFFD when a prefix is removed; otherwise the path is untouched.
  EXPECT_EQ(strip_verbatim_prefix(std::string("\\\\?\\C:\\a\xff")).string(), "C:\\a\xef\xbf\xbd");
  EXPECT_EQ(strip_verbatim_prefix(std::string("/a\xff")).string(), "/a\xff");
  EXPECT_EQ(NODE_RUNTIME_NAME, "ostravine-node");
}

TEST(FindResource, ResourcesSubdirectoryFirstThenTheDirectory) {
  TempDir dir;
  fs::path root = dir.path();
  EXPECT_EQ(find_resource(root, "server.cjs"), std::nullopt);
  write_file(root / "server.cjs", "top");
  EXPECT_EQ(find_resource(root, "server.cjs"), root / "server.cjs");
  fs::create_directories(root / "resources");
  write_file(root / "resources" / "server.cjs", "nested");
  EXPECT_EQ(find_resource(root, "server.cjs"), root / "resources" / "server.cjs");
  // Directories count as found; a dangling link does not.
  fs::create_directories(root / "frontend");
  EXPECT_EQ(find_resource(root, "frontend"), root / "frontend");
  fs::create_symlink(root / "nowhere", root / "resources" / "frontend");
  EXPECT_EQ(find_resource(root, "frontend"), root / "frontend");
}

TEST(DataDirectory, ProfileFromUserProfileElseHome) {
  TempDir dir;
  EnvOverride profile("USERPROFILE", (dir.path() / "profile").string());
  EnvOverride home("HOME", (dir.path() / "home").string());
  EXPECT_EQ(prepare_data_dir(), dir.path() / "profile" / ".ostravine");
  EXPECT_TRUE(fs::is_directory(dir.path() / "profile" / ".ostravine"));
  {
    EnvOverride no_profile("USERPROFILE", std::nullopt);
    EXPECT_EQ(prepare_data_dir(), dir.path() / "home" / ".ostravine");
    EnvOverride no_home("HOME", std::nullopt);
    EXPECT_EQ(prepare_data_dir(), std::nullopt);
  }
  // A profile under which nothing can be created gives no data directory.
  write_file(dir.path() / "file", "");
  EnvOverride blocked("USERPROFILE", (dir.path() / "file").string());
  EXPECT_EQ(prepare_data_dir(), std::nullopt);
}

TEST(Tokens, RandomUuidVersion4Texts) {
  const std::regex form("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
  std::set<std::string> seen;
  for (int i = 0; i < 64; ++i) {
    std::string token = new_uuid_v4();
    EXPECT_TRUE(std::regex_match(token, form)) << token;
    seen.insert(token);
  }
  EXPECT_EQ(seen.size(), 64u);
}

}  // namespace
}  // namespace ostravine
