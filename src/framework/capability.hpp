// The resolved capability table: which commands a page may send to the shell, from which window
// and which page origins, and the opener's URL scope. Generated at build time from app-context/
// and fixed at run time; every page-to-shell call is checked against it.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ostravine::fw {

struct CapabilityData {
  std::span<const std::string_view> windows;   // window label patterns (see glob_match)
  bool local;                                  // pages of the framework's asset protocol
  std::span<const std::string_view> remote;    // URL patterns such as "http://127.0.0.1:*"
  std::span<const std::string_view> commands;  // "plugin:<plugin>|<command>", sorted
  std::span<const std::string_view> opener_allow;
  std::span<const std::string_view> opener_deny;
};

// A URL as the checks see it: scheme and host lower-cased, the port as written (empty when the
// URL has none).
struct UrlParts {
  std::string scheme;
  std::string host;
  std::string port;
  bool has_authority = false;
  bool host_is_ipv6 = false;
};
std::optional<UrlParts> parse_url_parts(std::string_view url);

// Shell-style pattern match (fnmatch): "*" matches any run of characters, including none.
bool glob_match(std::string_view pattern, std::string_view text);

// Whether `url` matches a remote pattern "<scheme>://<host>[:<port>|:*][/<path glob>]".
bool url_pattern_matches(std::string_view pattern, std::string_view url);

// Whether `url` is a page of the framework's own asset protocol.
bool is_local_page(std::string_view url);

enum class Verdict { Allowed, WindowRefused, OriginRefused, CommandRefused };

class CapabilityTable {
 public:
  CapabilityTable() = default;
  explicit CapabilityTable(const CapabilityData* data) : data_(data) {}

  // One page-to-shell call: the calling window's label, the calling page's URL at the moment of
  // the call, and the command.
  Verdict check(std::string_view window_label, std::string_view page_url,
                std::string_view command) const;
  bool window_allowed(std::string_view label) const;
  bool origin_allowed(std::string_view page_url) const;
  bool grants(std::string_view command) const;
  std::span<const std::string_view> commands() const;

  // The opener's URL scope: the URL must parse as an absolute URL, match an allowed pattern and
  // match no denied one.
  bool opener_allows(std::string_view url) const;

 private:
  const CapabilityData* data_ = nullptr;
};

// The error text a refused call rejects with.
std::string refusal_message(Verdict verdict, std::string_view command);

}  // namespace ostravine::fw
