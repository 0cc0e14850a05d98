// The embedded asset table: every file of the web client's build, Brotli-compressed at build time,
// found by exact key ("/index.html", "/assets/index-<hash>.js") through a perfect-hash index made
// at build time, decompressed on lookup; with the content-security hashes of the inline scripts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ostravine::fw {

// The scheme and host under which the framework serves the table to its webviews. The host is
// one of the hosts the navigation policy treats as this computer.
inline constexpr std::string_view kAssetScheme = "ostravine";
inline constexpr std::string_view kAssetHost = "app.localhost";

struct AssetEntry {
  std::string_view key;
  const unsigned char* compressed;
  std::size_t compressed_size;
  std::size_t size;  // decompressed
};

struct PageHashes {
  std::string_view key;
  std::span<const std::string_view> hashes;  // "'sha256-<Base64>'"
};

// What the generator emits. Entries sit in their perfect-hash slots; `sorted` lists the slots in
// key order.
struct AssetTableData {
  std::span<const AssetEntry> entries;
  std::span<const std::uint32_t> seeds;
  std::span<const std::uint32_t> sorted;
  std::span<const std::string_view> global_hashes;
  std::span<const PageHashes> pages;
};

// Seeded 32-bit hash shared with the generator (app-context/generate.mjs).
std::uint32_t asset_key_hash(std::string_view key, std::uint32_t seed);

class AssetSource {
 public:
  AssetSource() = default;
  explicit AssetSource(const AssetTableData* data) : data_(data) {}

  // The decompressed bytes of `key`, or nothing for a key that is not in the table.
  std::optional<std::string> get(std::string_view key) const;
  bool contains(std::string_view key) const { return find(key) != nullptr; }
  const AssetEntry* find(std::string_view key) const;
  std::size_t size() const { return data_ ? data_->entries.size() : 0; }
  // Every key, in byte order.
  std::vector<std::string_view> keys() const;

  std::span<const std::string_view> global_hashes() const;
  std::span<const std::string_view> page_hashes(std::string_view key) const;

  // The policy for one page of the table: `csp` with the global hashes and the page's hashes
  // added to its script sources. Scripts without a directive of their own fall under the
  // default sources, so those are carried over into the new script directive.
  std::string csp_for(std::string_view key, std::string_view csp) const;

 private:
  const AssetTableData* data_ = nullptr;
};

// The MIME type the asset protocol sends for a key, by its extension.
std::string_view asset_mime_type(std::string_view key);
bool is_html_key(std::string_view key);

// One answer of the asset protocol for the path of a request on the asset host.
struct AssetResponse {
  int status = 404;
  std::string mime;
  std::string body;
  std::string csp;  // set for HTML pages; sent as the Content-Security-Policy header
};

// "/" serves "/index.html"; other paths are exact keys (a query or fragment is not part of the
// key). HTML pages carry the policy with the table's hashes; the bytes are served as they are.
AssetResponse serve_asset(const AssetSource& table, std::string_view path, std::string_view csp);

}  // namespace ostravine::fw
