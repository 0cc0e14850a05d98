// UTF-8 and the platform's wide (UTF-16) text, for the Windows forms of the shell core.
#pragma once

#ifdef _WIN32

#include <optional>
#include <string>
#include <string_view>

namespace ostravine {

// None when the text is not valid UTF-8 (or not valid UTF-16, the other way).
std::optional<std::wstring> utf8_to_wide(std::string_view text);
std::optional<std::string> wide_to_utf8(std::wstring_view text);

}  // namespace ostravine

#endif  // _WIN32
