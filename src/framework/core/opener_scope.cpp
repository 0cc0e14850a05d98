#include <uriparser/Uri.h>

#include <cctype>
#include <string>

#include "framework/plugins/opener.hpp"
#include "framework/url_text.hpp"

namespace ostravine::fw::opener {

namespace {

// The webview hands over addresses as a browser keeps them ('|', '[', '^' in a query), which
// RFC 3986 forbids: they are percent-encoded for the parse only.
bool is_absolute_url(std::string_view url) {
  if (url.find('\0') != std::string_view::npos) return false;
  const std::string text = escape_for_parser(url);
  UriUriA uri;
  const char* error_pos = nullptr;
  if (uriParseSingleUriA(&uri, text.c_str(), &error_pos) != URI_SUCCESS) return false;
  bool absolute = uri.scheme.first != nullptr && uri.scheme.afterLast != uri.scheme.first;
  uriFreeUriMembersA(&uri);
  return absolute;
}

// '*' matches any run of characters; everything else matches itself.
bool glob_match(std::string_view pattern, std::string_view text) {
  std::size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace

bool url_in_scope(std::string_view url, const std::vector<std::string>& allowed,
                  const std::vector<std::string>& denied) {
  if (!is_absolute_url(url)) return false;
  // Schemes are case-insensitive: match with the scheme in lower case, as a URL parser writes it.
  std::string text(url);
  for (char& c : text) {
    if (c == ':') break;
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  for (const auto& pattern : denied) {
    if (glob_match(pattern, text)) return false;
  }
  for (const auto& pattern : allowed) {
    if (glob_match(pattern, text)) return true;
  }
  return false;
}

}  // namespace ostravine::fw::opener
