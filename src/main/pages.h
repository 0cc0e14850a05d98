// The four built-in pages the window can show without the local server: the starting page and
// the three error pages. Each is a complete data: address in plain ASCII with no percent-escapes,
// no '#' and no '?', so that a URL parser writes it back character for character.
#pragma once

#include <string_view>

namespace ostravine {

inline constexpr std::string_view STARTING_PAGE =
    "data:text/html,<!doctype html><meta charset=utf-8><title>Ostravine</title>"
    "<style>html{color-scheme:light dark;background:Canvas;color:GrayText;"
    "font:13px system-ui,sans-serif}body{margin:0;height:100vh;display:grid;"
    "place-items:center}</style><body>Starting Ostravine</body>";

#define OSTRAVINE_ERROR_PAGE(heading, paragraph)                                                   \
  "data:text/html,<!doctype html><meta charset=utf-8><title>Ostravine</title>"                     \
  "<style>html{color-scheme:light dark;background:Canvas;color:CanvasText;"                        \
  "font:14px/1.5 system-ui,sans-serif}body{margin:0;height:100vh;display:grid;"                    \
  "place-items:center}main{max-width:420px;padding:24px}p{color:GrayText}</style>"                 \
  "<main><h1 style=font-size:20px>" heading "</h1><p>" paragraph "</p></main>"

inline constexpr std::string_view NEEDS_NODE_PAGE = OSTRAVINE_ERROR_PAGE(
    "Ostravine needs Node.js",
    "Ostravine could not start its local server because its bundled Node.js is missing and "
    "Node.js 22 or newer was not found on this computer. Reinstall Ostravine, or install "
    "Node.js 22 or newer, then open Ostravine again.");

inline constexpr std::string_view MISSING_FILES_PAGE = OSTRAVINE_ERROR_PAGE(
    "Ostravine is missing files",
    "The bundled Ostravine server was not found next to the app. Reinstall Ostravine to "
    "restore it.");

inline constexpr std::string_view COULD_NOT_START_PAGE = OSTRAVINE_ERROR_PAGE(
    "Ostravine could not start",
    "Its local server did not come up. The server log in the Ostravine app log folder has the "
    "details. Close Ostravine and open it again to retry.");

#undef OSTRAVINE_ERROR_PAGE

// In the order in which navigations are compared with them.
inline constexpr std::string_view BUILT_IN_PAGES[] = {STARTING_PAGE, NEEDS_NODE_PAGE,
                                                      MISSING_FILES_PAGE, COULD_NOT_START_PAGE};

}  // namespace ostravine
