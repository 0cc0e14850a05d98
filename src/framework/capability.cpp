#include "framework/capability.hpp"

#include <fnmatch.h>
#include <uriparser/Uri.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "framework/assets.hpp"
#include "framework/plugins/opener.hpp"
#include "framework/url_text.hpp"

namespace ostravine::fw {
namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

std::string range_text(const UriTextRangeA& r) {
  if (!r.first || !r.afterLast) return {};
  return std::string(r.first, r.afterLast);
}

std::string default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return "80";
  if (scheme == "https" || scheme == "wss") return "443";
  return {};
}

// The path of a parsed URL as "/a/b" ("/" when it has none).
std::string path_text(const UriUriA& uri) {
  std::string out;
  for (const UriPathSegmentA* s = uri.pathHead; s; s = s->next) {
    out += '/';
    out += range_text(s->text);
  }
  return out.empty() ? "/" : out;
}

// The text given to the parser: what RFC 3986 forbids after the authority but a browser keeps
// (a '|' or '[' in the query or the hash) percent-encoded, so that the origin of such an address
// is still read; none when the text holds a NUL.
std::optional<std::string> parser_text(std::string_view url) {
  if (url.find('\0') != std::string_view::npos) return std::nullopt;
  return escape_for_parser(url);
}

}  // namespace

std::optional<UrlParts> parse_url_parts(std::string_view url) {
  // Controls and the like are encoded, not refused: the webview has already accepted the address.
  const auto escaped = parser_text(url);
  if (!escaped) return std::nullopt;
  const std::string& text = *escaped;
  UriUriA uri;
  const char* error = nullptr;
  if (uriParseSingleUriA(&uri, text.c_str(), &error) != URI_SUCCESS) return std::nullopt;
  UrlParts parts;
  parts.scheme = lower(range_text(uri.scheme));
  parts.host = lower(range_text(uri.hostText));
  parts.port = range_text(uri.portText);
  parts.has_authority = uri.hostText.first != nullptr;
  parts.host_is_ipv6 = uri.hostData.ip6 != nullptr || uri.hostData.ipFuture.first != nullptr;
  uriFreeUriMembersA(&uri);
  if (parts.scheme.empty()) return std::nullopt;
  return parts;
}

bool glob_match(std::string_view pattern, std::string_view text) {
  const std::string p(pattern), t(text);
  if (p.find('\0') != std::string::npos || t.find('\0') != std::string::npos) return false;
  return fnmatch(p.c_str(), t.c_str(), 0) == 0;
}

bool url_pattern_matches(std::string_view pattern, std::string_view url) {
  const auto sep = pattern.find("://");
  if (sep == std::string_view::npos) return false;
  const std::string pscheme = lower(pattern.substr(0, sep));
  std::string_view rest = pattern.substr(sep + 3);
  const auto slash = rest.find('/');
  const std::string_view authority = rest.substr(0, slash);
  const std::string_view ppath =
      slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);
  std::string_view phost = authority, pport;
  bool has_port = false;
  if (!authority.empty() && authority.front() == '[') {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) return false;
    phost = authority.substr(0, close + 1);
    if (close + 1 < authority.size()) {
      if (authority[close + 1] != ':') return false;
      pport = authority.substr(close + 2);
      has_port = true;
    }
  } else if (const auto colon = authority.rfind(':'); colon != std::string_view::npos) {
    phost = authority.substr(0, colon);
    pport = authority.substr(colon + 1);
    has_port = true;
  }

  const auto escaped = parser_text(url);
  if (!escaped) return false;
  UriUriA uri;
  const char* error = nullptr;
  if (uriParseSingleUriA(&uri, escaped->c_str(), &error) != URI_SUCCESS) return false;
  const std::string scheme = lower(range_text(uri.scheme));
  std::string host = lower(range_text(uri.hostText));
  const bool ipv6 = uri.hostData.ip6 != nullptr || uri.hostData.ipFuture.first != nullptr;
  const std::string port = range_text(uri.portText);
  const bool authority_present = uri.hostText.first != nullptr;
  const std::string path = path_text(uri);
  uriFreeUriMembersA(&uri);

  if (!authority_present || scheme != pscheme) return false;
  if (ipv6) host = "[" + host + "]";
  if (!glob_match(lower(phost), host)) return false;
  if (has_port && pport != "*") {
    const std::string actual = port.empty() ? default_port(scheme) : port;
    if (actual != pport) return false;
  } else if (!has_port && !port.empty() && port != default_port(scheme)) {
    return false;
  }
  if (!ppath.empty() && !glob_match(ppath, path)) return false;
  return true;
}

bool is_local_page(std::string_view url) {
  const auto parts = parse_url_parts(url);
  return parts && parts->has_authority && parts->scheme == kAssetScheme &&
         parts->host == kAssetHost && parts->port.empty();
}

bool CapabilityTable::window_allowed(std::string_view label) const {
  if (!data_) return false;
  return std::any_of(data_->windows.begin(), data_->windows.end(),
                     [&](std::string_view p) { return glob_match(p, label); });
}

bool CapabilityTable::origin_allowed(std::string_view page_url) const {
  if (!data_) return false;
  if (data_->local && is_local_page(page_url)) return true;
  return std::any_of(data_->remote.begin(), data_->remote.end(),
                     [&](std::string_view p) { return url_pattern_matches(p, page_url); });
}

bool CapabilityTable::grants(std::string_view command) const {
  if (!data_) return false;
  return std::binary_search(data_->commands.begin(), data_->commands.end(), command);
}

std::span<const std::string_view> CapabilityTable::commands() const {
  return data_ ? data_->commands : std::span<const std::string_view>{};
}

Verdict CapabilityTable::check(std::string_view window_label, std::string_view page_url,
                               std::string_view command) const {
  if (!window_allowed(window_label)) return Verdict::WindowRefused;
  if (!origin_allowed(page_url)) return Verdict::OriginRefused;
  if (!grants(command)) return Verdict::CommandRefused;
  return Verdict::Allowed;
}

bool CapabilityTable::opener_allows(std::string_view url) const {
  if (!data_) return false;
  const std::vector<std::string> allow(data_->opener_allow.begin(), data_->opener_allow.end());
  const std::vector<std::string> deny(data_->opener_deny.begin(), data_->opener_deny.end());
  return opener::url_in_scope(url, allow, deny);
}

std::string refusal_message(Verdict verdict, std::string_view command) {
  const std::string c(command);
  switch (verdict) {
    case Verdict::Allowed:
      return {};
    case Verdict::WindowRefused:
      return c + " not allowed: the calling window has no capability";
    case Verdict::OriginRefused:
      return c + " not allowed: the calling page's origin has no capability";
    case Verdict::CommandRefused:
      return c + " not allowed by the capability set";
  }
  return c + " not allowed";
}

}  // namespace ostravine::fw
