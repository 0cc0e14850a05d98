// URL texts as the webview hands them over, made fit for an RFC 3986 parser.
#pragma once

#include <string>
#include <string_view>

namespace ostravine::fw {

// Percent-encodes what a browser leaves in place after the authority but RFC 3986 forbids there
// ('|', '^', '[', ']', '{', '}', a space, a second '#', a '%' not followed by two hex digits, any
// non-ASCII byte), so that an address the webview accepted also parses. The scheme and the
// authority are left as they stand; a text without ':' is returned unchanged.
std::string escape_for_parser(std::string_view text);

}  // namespace ostravine::fw
