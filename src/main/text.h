// Small text rules shared by the supervisor: UTF-8 checks and Unicode white-space trimming.
#pragma once

#include <string>
#include <string_view>

namespace ostravine {

bool is_valid_utf8(std::string_view bytes);
// Invalid sequences become U+FFFD.
std::string to_utf8_lossy(std::string_view bytes);
// Trims Unicode white space (the White_Space property) at both ends of valid UTF-8 text.
std::string_view trim_unicode_whitespace(std::string_view text);

}  // namespace ostravine
