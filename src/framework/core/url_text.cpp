#include "framework/url_text.hpp"

#include <cctype>

namespace ostravine::fw {
namespace {

bool is_hex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// Characters RFC 3986 allows outside the authority, '%' aside.
bool allowed_outside_authority(unsigned char c) {
  if (std::isalnum(c)) return true;
  switch (c) {
    case '-': case '.': case '_': case '~':                      // unreserved
    case ':': case '/': case '?': case '#': case '@':            // gen-delims but [ ]
    case '!': case '$': case '&': case '\'': case '(': case ')':
    case '*': case '+': case ',': case ';': case '=':            // sub-delims
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string escape_for_parser(std::string_view text) {
  std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return std::string(text);
  std::size_t rest = colon + 1;
  if (text.substr(rest, 2) == "//") {
    std::size_t end = text.find_first_of("/?#", rest + 2);
    rest = end == std::string_view::npos ? text.size() : end;
  }
  std::string out(text.substr(0, rest));
  bool in_fragment = false;
  static constexpr char digits[] = "0123456789ABCDEF";
  for (std::size_t i = rest; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    bool keep;
    if (c == '%') {
      keep = i + 2 < text.size() && is_hex(text[i + 1]) && is_hex(text[i + 2]);
    } else if (c == '#') {
      keep = !in_fragment;
      in_fragment = true;
    } else {
      keep = allowed_outside_authority(c);
    }
    if (keep) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(digits[c >> 4]);
      out.push_back(digits[c & 15]);
    }
  }
  return out;
}

}  // namespace ostravine::fw
