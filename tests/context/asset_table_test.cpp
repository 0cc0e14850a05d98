// The generated asset table, over the fixture build in fixtures/dist and over the web client's
// build when there is one.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "framework/assets.hpp"

namespace ostravine::generated {
extern const fw::AssetTableData fixture_assets;
extern const fw::AssetTableData missing_dir_assets;
extern const fw::AssetTableData web_assets;
}  // namespace ostravine::generated

namespace {

namespace fs = std::filesystem;
using ostravine::fw::AssetSource;

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// key -> file, for every regular file under `root`.
std::vector<std::pair<std::string, fs::path>> files_of(const fs::path& root) {
  std::vector<std::pair<std::string, fs::path>> out;
  if (!fs::is_directory(root)) return out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (e.is_regular_file())
      out.emplace_back("/" + fs::relative(e.path(), root).generic_string(), e.path());
  }
  return out;
}

std::string sha256_source(std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(text.data(), text.size(), digest, &len, EVP_sha256(), nullptr);
  std::string b64(4 * ((len + 2) / 3) + 1, '\0');
  const int n =
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(b64.data()), digest, static_cast<int>(len));
  b64.resize(static_cast<std::size_t>(n));
  return "'sha256-" + b64 + "'";
}

// The text between the first inline <script> tag (no src) and its closing tag.
std::string first_inline_script(const std::string& html) {
  std::size_t pos = 0;
  while ((pos = html.find("<script", pos)) != std::string::npos) {
    const std::size_t close = html.find('>', pos);
    const std::string tag = html.substr(pos, close - pos);
    if (tag.find("src=") == std::string::npos) {
      return html.substr(close + 1, html.find("</script>", close) - close - 1);
    }
    pos = close;
  }
  return {};
}

void expect_table_matches_dir(const AssetSource& table, const fs::path& dir) {
  const auto files = files_of(dir);
  ASSERT_EQ(table.size(), files.size());
  std::set<std::string> want;
  for (const auto& [key, path] : files) {
    want.insert(key);
    const auto got = table.get(key);
    ASSERT_TRUE(got) << key;
    EXPECT_EQ(*got, read_file(path)) << key;
  }
  const auto keys = table.keys();
  EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()), want);
  for (std::string_view k : keys) {
    EXPECT_TRUE(k.starts_with("/")) << k;
    EXPECT_EQ(k.find('\\'), std::string_view::npos) << k;
  }
}

const AssetSource fixture(&ostravine::generated::fixture_assets);

TEST(AssetTable, HoldsEveryFileOfTheBuildDecompressedExactly) {
  expect_table_matches_dir(fixture, OSTRAVINE_FIXTURE_DIST);
  EXPECT_EQ(fixture.get("/assets/empty-0000.txt"), std::string());
  EXPECT_EQ(fixture.get("/icons/noise.bin")->size(), 3000u);  // incompressible
}

TEST(AssetTable, LooksUpExactKeysOnly) {
  const auto page = fixture.get("/index.html");
  ASSERT_TRUE(page);
  EXPECT_NE(page->find("<div id=\"root\"></div>"), std::string::npos);
  for (const char* key : {"/", "", "index.html", "/index.htm", "/INDEX.HTML", "/index.html/",
                          "//index.html", "/assets/index.js", "/assets/index-.js",
                          "/assets/index-Dq3xP9aZ", "\\index.html", "/assets\\index-Dq3xP9aZ.js"}) {
    EXPECT_FALSE(fixture.get(key)) << key;
  }
}

TEST(AssetTable, StoresTheHashesOfTheInlineScript) {
  const std::string page = read_file(fs::path(OSTRAVINE_FIXTURE_DIST) / "index.html");
  const std::string script = first_inline_script(page);
  ASSERT_NE(script.find("dataset.inline"), std::string::npos);
  ASSERT_NE(script.find("\xe2\x9c\x93"), std::string::npos);  // multi-byte text is part of the hash
  const auto hashes = fixture.page_hashes("/index.html");
  ASSERT_EQ(hashes.size(), 1u);
  EXPECT_EQ(hashes[0], sha256_source(script));
  EXPECT_TRUE(fixture.page_hashes("/assets/index-Dq3xP9aZ.js").empty());

  ASSERT_EQ(fixture.global_hashes().size(), 1u);
  EXPECT_EQ(fixture.global_hashes()[0], sha256_source(read_file(OSTRAVINE_PAGE_SCRIPT)));
}

TEST(AssetTable, ServesPagesWithThePolicyAndItsHashes) {
  const std::string csp = "default-src 'self' http://127.0.0.1:*; connect-src http://127.0.0.1:*";
  const std::string want = csp + "; script-src 'self' http://127.0.0.1:* " +
                           std::string(fixture.global_hashes()[0]) + " " +
                           std::string(fixture.page_hashes("/index.html")[0]);
  EXPECT_EQ(fixture.csp_for("/index.html", csp), want);
  // A policy with its own script directive gets the hashes added there.
  EXPECT_EQ(fixture.csp_for("/index.html", "script-src 'self'; img-src data:"),
            "script-src 'self' " + std::string(fixture.global_hashes()[0]) + " " +
                std::string(fixture.page_hashes("/index.html")[0]) + "; img-src data:");

  const auto root = ostravine::fw::serve_asset(fixture, "/", csp);
  EXPECT_EQ(root.status, 200);
  EXPECT_EQ(root.mime, "text/html");
  EXPECT_EQ(root.csp, want);
  EXPECT_EQ(root.body,
            *fixture.get("/index.html"));  // unchanged, so the hash still covers its script

  const auto script = ostravine::fw::serve_asset(fixture, "/assets/index-Dq3xP9aZ.js?v=1", csp);
  EXPECT_EQ(script.status, 200);
  EXPECT_EQ(script.mime, "text/javascript");
  EXPECT_TRUE(script.csp.empty());
  EXPECT_EQ(script.body, *fixture.get("/assets/index-Dq3xP9aZ.js"));

  EXPECT_EQ(ostravine::fw::serve_asset(fixture, "/missing.html", csp).status, 404);
  EXPECT_EQ(ostravine::fw::serve_asset(fixture, "/../index.html", csp).status, 404);
}

TEST(AssetTable, MissingBuildOutputGivesAnEmptyTable) {
  const AssetSource empty(&ostravine::generated::missing_dir_assets);
  EXPECT_EQ(empty.size(), 0u);
  EXPECT_TRUE(empty.keys().empty());
  EXPECT_FALSE(empty.get("/index.html"));
  EXPECT_EQ(empty.csp_for("/index.html", "default-src 'self'"),
            "default-src 'self'; script-src 'self' " + std::string(empty.global_hashes()[0]));
}

TEST(AssetTable, WebClientBuild) {
  const AssetSource web(&ostravine::generated::web_assets);
  if (!fs::is_directory(OSTRAVINE_FRONTEND_DIR))
    GTEST_SKIP() << "the web client has not been built";
  expect_table_matches_dir(web, OSTRAVINE_FRONTEND_DIR);
  const auto page = web.get("/index.html");
  ASSERT_TRUE(page);
  // The script's name without its content hash is not a key.
  for (std::string_view key : web.keys()) {
    if (key.starts_with("/assets/index-") && key.ends_with(".js")) {
      EXPECT_FALSE(web.contains("/assets/index.js"));
    }
  }
  const std::string script = first_inline_script(*page);
  if (!script.empty()) {
    ASSERT_EQ(web.page_hashes("/index.html").size(), 1u);
    EXPECT_EQ(web.page_hashes("/index.html")[0], sha256_source(script));
  }
}

}  // namespace
