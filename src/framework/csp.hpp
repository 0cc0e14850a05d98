// Content-security-policy insertion into `data:` HTML first pages.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ostravine::fw {

// For a `data:` URL whose media type is text/html (any case, with or without parameters, base64 or
// not), returns the URL with a <meta http-equiv="Content-Security-Policy" content="..."> element
// inserted into its HTML before any content: after what leads the document (white space,
// comments, the <!doctype ...>, the <html> start tag) and after the <head> start tag when that
// comes next; never inside a comment. The HTML parser places such a meta element in the head.
// The policy is attribute-escaped (& " < > become character references).
//
// The result is re-serialised as "data:" + the media type and its parameters (";base64" dropped)
// + "," + the HTML percent-encoded: every byte except ASCII letters, digits and
// -._~!$&'()*+,;=:@/ becomes %XX (upper-case hex). This form is stable under URL parsing, so the
// webview reports the first navigation with exactly this text.
//
// A '%' not followed by two hex digits is kept as it is, as URL parsers do. nullopt when the URL
// is not such a data: URL or its base64 is malformed.
std::optional<std::string> with_csp_meta(std::string_view data_url, std::string_view csp);

// Decodes the body of a data: URL (percent-decoding, or base64 when the media type says so).
// nullopt when `url` is not a well-formed data: URL.
std::optional<std::string> decode_data_url_body(std::string_view url);

}  // namespace ostravine::fw
