// Text encodings the credential stores need: strict UTF-8 validation and the UTF-16
// little-endian form in which the Windows Credential Manager keeps a secret.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ostravine::credentials {

// True when `text` is well-formed UTF-8: no overlong forms, no surrogate code points, nothing
// above U+10FFFF and no truncated sequence.
bool is_valid_utf8(std::string_view text);

// UTF-8 to UTF-16 code units; nothing when the input is not valid UTF-8.
std::optional<std::u16string> utf8_to_utf16(std::string_view utf8);

// UTF-16 code units to UTF-8; nothing when a surrogate is unpaired.
std::optional<std::string> utf16_to_utf8(std::u16string_view utf16);

// UTF-8 text to UTF-16LE bytes without a terminator; nothing when the input is not valid UTF-8.
std::optional<std::string> encode_utf16le(std::string_view utf8);

// UTF-16LE bytes (no terminator) to UTF-8 text; nothing for an odd byte count or a broken
// surrogate pair.
std::optional<std::string> decode_utf16le(std::span<const std::uint8_t> bytes);

}  // namespace ostravine::credentials
