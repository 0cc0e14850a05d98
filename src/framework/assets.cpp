#include "framework/assets.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace ostravine::fw {

std::uint32_t asset_key_hash(std::string_view key, std::uint32_t seed) {
  std::uint32_t h = 0x811c9dc5u ^ (seed * 0x9e3779b9u);
  for (unsigned char c : key) {
    h ^= c;
    h *= 0x01000193u;
  }
  h ^= h >> 16;
  h *= 0x85ebca6bu;
  h ^= h >> 13;
  h *= 0xc2b2ae35u;
  h ^= h >> 16;
  return h;
}

const AssetEntry* AssetSource::find(std::string_view key) const {
  if (!data_ || data_->entries.empty() || data_->seeds.empty()) return nullptr;
  const auto n = static_cast<std::uint32_t>(data_->entries.size());
  const auto buckets = static_cast<std::uint32_t>(data_->seeds.size());
  const std::uint32_t seed = data_->seeds[asset_key_hash(key, 0) % buckets];
  const AssetEntry& e = data_->entries[asset_key_hash(key, seed) % n];
  return e.key == key ? &e : nullptr;
}

std::optional<std::string> AssetSource::get(std::string_view key) const {
  const AssetEntry* e = find(key);
  if (!e) return std::nullopt;
  std::string out(e->size, '\0');
  std::size_t out_size = out.size();
  // An empty file compresses to a stream that decodes to nothing; the decoder wants a buffer.
  auto* dst = reinterpret_cast<std::uint8_t*>(out.empty() ? nullptr : out.data());
  std::uint8_t none = 0;
  if (BrotliDecoderDecompress(e->compressed_size, e->compressed, &out_size, dst ? dst : &none) !=
          BROTLI_DECODER_RESULT_SUCCESS ||
      out_size != e->size) {
    return std::nullopt;
  }
  return out;
}

std::vector<std::string_view> AssetSource::keys() const {
  std::vector<std::string_view> out;
  if (!data_) return out;
  out.reserve(data_->sorted.size());
  for (std::uint32_t slot : data_->sorted) out.push_back(data_->entries[slot].key);
  return out;
}

std::span<const std::string_view> AssetSource::global_hashes() const {
  return data_ ? data_->global_hashes : std::span<const std::string_view>{};
}

std::span<const std::string_view> AssetSource::page_hashes(std::string_view key) const {
  if (!data_) return {};
  for (const PageHashes& p : data_->pages) {
    if (p.key == key) return p.hashes;
  }
  return {};
}

namespace {

std::string_view trim(std::string_view s) {
  const auto ws = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
  };
  while (!s.empty() && ws(s.front())) s.remove_prefix(1);
  while (!s.empty() && ws(s.back())) s.remove_suffix(1);
  return s;
}

std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

std::string_view directive_name(std::string_view d) {
  const auto sp = d.find_first_of(" \t");
  return sp == std::string_view::npos ? d : d.substr(0, sp);
}

}  // namespace

std::string AssetSource::csp_for(std::string_view key, std::string_view csp) const {
  std::string hashes;
  for (std::string_view h : global_hashes()) (hashes += ' ') += h;
  for (std::string_view h : page_hashes(key)) (hashes += ' ') += h;
  if (hashes.empty()) return std::string(csp);

  std::vector<std::string> directives;
  std::string_view rest = csp;
  while (!rest.empty()) {
    const auto semi = rest.find(';');
    const std::string_view d = trim(rest.substr(0, semi));
    if (!d.empty()) directives.emplace_back(d);
    rest = semi == std::string_view::npos ? std::string_view{} : rest.substr(semi + 1);
  }
  bool has_script = false;
  std::string default_sources;
  for (std::string& d : directives) {
    const std::string name = lower(directive_name(d));
    if (name == "script-src") {
      d += hashes;
      has_script = true;
    } else if (name == "default-src") {
      default_sources = std::string(trim(std::string_view(d).substr(name.size())));
    }
  }
  if (!has_script) {
    std::string d = "script-src";
    if (!default_sources.empty()) (d += ' ') += default_sources;
    directives.push_back(d + hashes);
  }
  std::string out;
  for (const std::string& d : directives) {
    if (!out.empty()) out += "; ";
    out += d;
  }
  return out;
}

std::string_view asset_mime_type(std::string_view key) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 17> kTypes{{
      {".html", "text/html"},
      {".htm", "text/html"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".css", "text/css"},
      {".json", "application/json"},
      {".map", "application/json"},
      {".webmanifest", "application/manifest+json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".ico", "image/vnd.microsoft.icon"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".webp", "image/webp"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".txt", "text/plain"},
  }};
  const auto slash = key.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? key : key.substr(slash + 1);
  const auto dot = name.rfind('.');
  if (dot != std::string_view::npos) {
    const std::string ext = lower(name.substr(dot));
    for (const auto& [e, type] : kTypes) {
      if (e == ext) return type;
    }
  }
  return "application/octet-stream";
}

bool is_html_key(std::string_view key) { return asset_mime_type(key) == "text/html"; }

AssetResponse serve_asset(const AssetSource& table, std::string_view path, std::string_view csp) {
  AssetResponse r;
  const auto cut = path.find_first_of("?#");
  if (cut != std::string_view::npos) path = path.substr(0, cut);
  std::string key(path.empty() || path == "/" ? std::string_view("/index.html") : path);
  std::optional<std::string> body = table.get(key);
  if (!body) {
    r.status = 404;
    r.mime = "text/plain";
    r.body = "Not found";
    return r;
  }
  r.status = 200;
  r.mime = std::string(asset_mime_type(key));
  if (is_html_key(key)) {
    r.csp = table.csp_for(key, csp);
  }
  r.body = std::move(*body);
  return r;
}

}  // namespace ostravine::fw
