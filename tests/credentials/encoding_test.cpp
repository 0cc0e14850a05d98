// UTF-8 validation, the UTF-16LE form of a stored Windows credential, and the entry's name.
#include <gtest/gtest.h>

#include <vector>

#include "credentials/encoding.hpp"
#include "credentials/store.hpp"

namespace ostravine::credentials {
namespace {

std::vector<std::uint8_t> bytes(std::initializer_list<int> list) {
  std::vector<std::uint8_t> out;
  for (int b : list) out.push_back(static_cast<std::uint8_t>(b));
  return out;
}

std::optional<std::string> decode(const std::vector<std::uint8_t>& b) { return decode_utf16le(b); }

TEST(Utf16le, EncodesWithoutTerminator) {
  const struct {
    std::string utf8;
    std::vector<std::uint8_t> le;
  } cases[] = {
      {"", {}},
      {"sk-1", bytes({'s', 0, 'k', 0, '-', 0, '1', 0})},
      {"\xC3\xA9", bytes({0xE9, 0x00})},                // U+00E9
      {"\xE2\x82\xAC", bytes({0xAC, 0x20})},            // U+20AC
      {"\xF0\x9F\x94\x91", bytes({0x3D, 0xD8, 0x11, 0xDD})},  // U+1F511, a surrogate pair
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.utf8);
    const auto encoded = encode_utf16le(c.utf8);
    ASSERT_TRUE(encoded);
    EXPECT_EQ(std::vector<std::uint8_t>(encoded->begin(), encoded->end()), c.le);
    EXPECT_EQ(decode(c.le), c.utf8);
  }
}

TEST(Utf16le, BrokenInputIsAFailure) {
  EXPECT_FALSE(decode(bytes({'a', 0, 'b'})));              // odd byte count
  EXPECT_FALSE(decode(bytes({0x3D, 0xD8})));               // high surrogate at the end
  EXPECT_FALSE(decode(bytes({0x3D, 0xD8, 'a', 0})));       // high surrogate before a letter
  EXPECT_FALSE(decode(bytes({0x3D, 0xD8, 0x3D, 0xD8})));   // two high surrogates
  EXPECT_FALSE(decode(bytes({0x11, 0xDD, 0x3D, 0xD8})));   // low surrogate first
  EXPECT_FALSE(encode_utf16le("\xFF"));
  EXPECT_FALSE(encode_utf16le("\xED\xA0\x80"));            // a surrogate written as UTF-8
}

TEST(Utf8, StrictValidation) {
  EXPECT_TRUE(is_valid_utf8(""));
  EXPECT_TRUE(is_valid_utf8("plain {\"json\"}"));
  EXPECT_TRUE(is_valid_utf8("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x94\x91\xF4\x8F\xBF\xBF"));
  for (const char* bad : {"\x80", "\xC3", "\xC0\xAF", "\xC1\xBF", "\xE0\x80\xAF",
                          "\xED\xA0\x80", "\xF0\x80\x80\xAF", "\xF4\x90\x80\x80", "\xF5\x80\x80\x80",
                          "\xE2\x82", "a\xFE", "\xC3\x28"}) {
    EXPECT_FALSE(is_valid_utf8(bad)) << testing::PrintToString(std::string(bad));
  }
}

TEST(CredentialTarget, AccountFullStopService) {
  EXPECT_EQ(credential_target_name("dev.ostravine.desktop", "openrouter"),
            "openrouter.dev.ostravine.desktop");
}

}  // namespace
}  // namespace ostravine::credentials
