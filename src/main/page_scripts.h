// The two initialisation scripts of window "main": the server token and the frame mode.
#pragma once

#include <string>
#include <string_view>

namespace ostravine {

inline constexpr std::string_view FRAME_SCRIPT = "window.__VARQUEL_FRAME__ = 'custom';";

// "window.__OSTRAVINE_TOKEN__ = " + the token as a JSON string + ";".
std::string token_script(const std::string& server_token);

}  // namespace ostravine
