#include "url.h"

#include <arpa/inet.h>
#include <uriparser/Uri.h>

#include <cctype>

#include "framework/url_text.hpp"

namespace ostravine {
namespace {

std::string range_text(const UriTextRangeA& r) {
  if (r.first == nullptr || r.afterLast == nullptr) return {};
  return std::string(r.first, r.afterLast);
}

std::string ascii_lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::optional<std::uint16_t> default_port(const std::string& scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

}  // namespace

std::optional<Url> Url::parse(std::string_view text) {
  std::string escaped = fw::escape_for_parser(text);
  UriUriA uri;
  const char* error_pos = nullptr;
  if (uriParseSingleUriExA(&uri, escaped.data(), escaped.data() + escaped.size(), &error_pos) !=
      URI_SUCCESS) {
    return std::nullopt;
  }
  struct Free {
    UriUriA* u;
    ~Free() { uriFreeUriMembersA(u); }
  } free_members{&uri};

  Url url;
  url.text_ = std::string(text);
  url.scheme_ = ascii_lower(range_text(uri.scheme));
  if (url.scheme_.empty()) return std::nullopt;  // a relative reference

  if (uri.hostData.ip4 != nullptr) {
    char buf[INET_ADDRSTRLEN];
    if (inet_ntop(AF_INET, uri.hostData.ip4->data, buf, sizeof buf) == nullptr) return std::nullopt;
    url.host_ = buf;
  } else if (uri.hostData.ip6 != nullptr) {
    char buf[INET6_ADDRSTRLEN];
    if (inet_ntop(AF_INET6, uri.hostData.ip6->data, buf, sizeof buf) == nullptr) {
      return std::nullopt;
    }
    url.host_ = std::string("[") + buf + "]";
  } else if (uri.hostData.ipFuture.first != nullptr) {
    url.host_ = "[" + ascii_lower(range_text(uri.hostData.ipFuture)) + "]";
  } else if (uri.hostText.first != nullptr) {
    url.host_ = ascii_lower(range_text(uri.hostText));
  }

  // As a browser's URL parser: an http, https, ws, wss or ftp address always has a host.
  if (default_port(url.scheme_) && (!url.host_ || url.host_->empty())) return std::nullopt;

  std::string port = range_text(uri.portText);
  if (!port.empty()) {
    unsigned long value = 0;
    for (char c : port) {
      if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
      value = value * 10 + static_cast<unsigned long>(c - '0');
      if (value > 65535) return std::nullopt;
    }
    url.port_ = static_cast<std::uint16_t>(value);
  }
  return url;
}

std::optional<std::uint16_t> Url::port_or_default() const {
  if (port_) return port_;
  return default_port(scheme_);
}

bool Url::has_tuple_origin() const {
  return default_port(scheme_).has_value() && host_.has_value() && !host_->empty();
}

bool Url::same_origin(const Url& other) const {
  return has_tuple_origin() && other.has_tuple_origin() && scheme_ == other.scheme_ &&
         host_ == other.host_ && port_or_default() == other.port_or_default();
}

}  // namespace ostravine
