// Per-launch secrets: random UUID version 4 texts from the operating system's random source.
#pragma once

#include <string>

namespace ostravine {

// 36 characters, lower-case hexadecimal in 8-4-4-4-12 groups. Throws std::system_error when the
// random source fails.
std::string new_uuid_v4();

}  // namespace ostravine
