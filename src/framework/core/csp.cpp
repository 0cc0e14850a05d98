#include "framework/csp.hpp"

#include <cctype>
#include <cstdint>

namespace ostravine::fw {

namespace {

bool iequals_prefix(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) !=
        std::tolower(static_cast<unsigned char>(prefix[i])))
      return false;
  }
  return true;
}

std::string_view trim(std::string_view s) {
  auto ws = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; };
  while (!s.empty() && ws(s.front())) s.remove_prefix(1);
  while (!s.empty() && ws(s.back())) s.remove_suffix(1);
  return s;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Percent-decoding as URL parsers do it: a '%' not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size()) {
      int hi = hex_value(s[i + 1]), lo = hex_value(s[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(s[i]);
  }
  return out;
}

// Forgiving base64: ASCII white space is ignored, padding is optional.
std::optional<std::string> base64_decode(std::string_view s) {
  std::string data;
  for (char c : s) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') continue;
    data.push_back(c);
  }
  if (data.size() % 4 == 0 && !data.empty()) {
    if (data.back() == '=') data.pop_back();
    if (!data.empty() && data.back() == '=') data.pop_back();
  }
  if (data.size() % 4 == 1) return std::nullopt;
  std::string out;
  std::uint32_t acc = 0;
  int bits = 0;
  for (char c : data) {
    int v;
    if (c >= 'A' && c <= 'Z')
      v = c - 'A';
    else if (c >= 'a' && c <= 'z')
      v = c - 'a' + 26;
    else if (c >= '0' && c <= '9')
      v = c - '0' + 52;
    else if (c == '+')
      v = 62;
    else if (c == '/')
      v = 63;
    else
      return std::nullopt;
    acc = (acc << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((acc >> bits) & 0xFF));
    }
  }
  return out;
}

struct DataUrl {
  std::string header;  // media type and parameters, without ";base64"
  bool base64 = false;
  std::string_view raw_body;
  std::optional<std::string_view> fragment;
};

std::optional<DataUrl> split_data_url(std::string_view url) {
  if (!iequals_prefix(url, "data:")) return std::nullopt;
  std::string_view rest = url.substr(5);
  std::optional<std::string_view> fragment;
  if (auto hash = rest.find('#'); hash != std::string_view::npos) {
    fragment = rest.substr(hash + 1);
    rest = rest.substr(0, hash);
  }
  auto comma = rest.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  std::string_view header = rest.substr(0, comma);
  DataUrl d;
  d.raw_body = rest.substr(comma + 1);
  d.fragment = fragment;
  std::string_view h = trim(header);
  // A trailing ";base64" (any case, optional spaces around it) selects base64.
  if (auto semi = h.rfind(';'); semi != std::string_view::npos) {
    std::string_view last = trim(h.substr(semi + 1));
    if (last.size() == 6 && iequals_prefix(last, "base64")) {
      d.base64 = true;
      h = h.substr(0, semi);
    }
  }
  d.header = std::string(h);
  return d;
}

bool is_html(const std::string& header) {
  std::string_view type = trim(std::string_view(header).substr(0, header.find(';')));
  return type.size() == 9 && iequals_prefix(type, "text/html");
}

std::optional<std::string> body_of(const DataUrl& d) {
  std::string decoded = percent_decode(d.raw_body);
  if (d.base64) return base64_decode(decoded);
  return decoded;
}

bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Whether `at` starts with the opening tag `name` (case-insensitive), e.g. "<head>" or "<head a".
bool starts_tag(std::string_view at, std::string_view name) {
  if (at.size() < name.size() + 2 || at[0] != '<' || !iequals_prefix(at.substr(1), name)) {
    return false;
  }
  char next = at[name.size() + 1];
  return next == '>' || next == '/' || is_space(next);
}

// Where the policy goes: the HTML parser puts a meta element met before any content into the
// document's head, so it is placed after what may lead the document (white space, comments, the
// doctype, the <html> start tag) and after the <head> start tag when that comes next; never
// inside a comment or after content.
std::size_t insertion_point(const std::string& html) {
  std::string_view rest(html);
  std::size_t pos = 0;
  auto advance_to = [&](std::size_t next) {
    pos = next;
    rest = std::string_view(html).substr(pos);
  };
  for (;;) {
    std::size_t ws = 0;
    while (ws < rest.size() && is_space(rest[ws])) ++ws;
    std::string_view at = rest.substr(ws);
    if (at.substr(0, 4) == "<!--") {
      auto close = html.find("-->", pos + ws + 4);
      if (close == std::string::npos) return pos;
      advance_to(close + 3);
    } else if (iequals_prefix(at, "<!doctype") || starts_tag(at, "html")) {
      auto close = html.find('>', pos + ws);
      if (close == std::string::npos) return pos;
      advance_to(close + 1);
    } else if (starts_tag(at, "head")) {
      auto close = html.find('>', pos + ws);
      return close == std::string::npos ? pos : close + 1;
    } else {
      return pos;
    }
  }
}

std::string attribute_escape(std::string_view s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

bool keep_unescaped(unsigned char c) {
  if (std::isalnum(c)) return true;
  switch (c) {
    case '-':
    case '.':
    case '_':
    case '~':
    case '!':
    case '$':
    case '&':
    case '\'':
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case ';':
    case '=':
    case ':':
    case '@':
    case '/':
      return true;
    default:
      return false;
  }
}

std::string percent_encode(std::string_view s) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size() * 3 / 2);
  for (char ch : s) {
    auto c = static_cast<unsigned char>(ch);
    if (keep_unescaped(c)) {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

}  // namespace

std::optional<std::string> decode_data_url_body(std::string_view url) {
  auto d = split_data_url(url);
  if (!d) return std::nullopt;
  return body_of(*d);
}

std::optional<std::string> with_csp_meta(std::string_view data_url, std::string_view csp) {
  auto d = split_data_url(data_url);
  if (!d || !is_html(d->header)) return std::nullopt;
  auto html = body_of(*d);
  if (!html) return std::nullopt;
  std::string meta =
      "<meta http-equiv=\"Content-Security-Policy\" content=\"" + attribute_escape(csp) + "\">";
  html->insert(insertion_point(*html), meta);
  std::string out = "data:" + d->header + "," + percent_encode(*html);
  if (d->fragment) {
    out += '#';
    out += *d->fragment;
  }
  return out;
}

}  // namespace ostravine::fw
