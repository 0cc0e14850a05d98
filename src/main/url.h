// Absolute URLs as the shell needs them: the text as given, the scheme, the host as the parser
// writes it, the port, and origin comparison. Parsing is done by liburiparser.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ostravine {

class Url {
 public:
  // An absolute URL (one with a scheme), or nothing. Addresses handed over by the webview may
  // carry characters that a browser keeps but RFC 3986 does not allow in the path, query or
  // fragment (spaces in a data: address, '|', '^', a second '#'); those are percent-encoded
  // before parsing. The authority is parsed as it stands.
  static std::optional<Url> parse(std::string_view text);

  const std::string& text() const { return text_; }
  // Lower case.
  const std::string& scheme() const { return scheme_; }
  // Lower case; an IPv6 address in square brackets, in its compressed form. None when the URL
  // has no authority (data:, mailto:, about:).
  const std::optional<std::string>& host() const { return host_; }
  // The port written in the URL, if any.
  std::optional<std::uint16_t> port() const { return port_; }
  // The written port, else the scheme's default port (http 80, https 443, ws 80, wss 443, ftp 21).
  std::optional<std::uint16_t> port_or_default() const;
  // Whether the URL has a scheme/host/port origin; data:, about:, file:, mailto: and the like have
  // an opaque origin that is never the same as any other.
  bool has_tuple_origin() const;
  bool same_origin(const Url& other) const;

 private:
  std::string text_;
  std::string scheme_;
  std::optional<std::string> host_;
  std::optional<std::uint16_t> port_;
};

}  // namespace ostravine
