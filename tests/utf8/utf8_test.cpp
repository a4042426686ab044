#include "utf8/utf8.hpp"

#include <string>

#include <gtest/gtest.h>

namespace sorvane::utf8 {
namespace {

const std::string FFFD = "\xEF\xBF\xBD";

TEST(Utf8IsValid, FollowsTheWellFormedByteRanges) {
  const struct {
    std::string bytes;
    bool valid;
  } cases[] = {
      {"", true},
      {std::string("nul\0inside", 10), true},
      {"\x7F", true},
      {"\xC2\x80 \xDF\xBF", true},
      {"\xE0\xA0\x80 \xEF\xBF\xBF", true},
      {"\xED\x9F\xBF", true},          // U+D7FF, just below the surrogates
      {"\xF0\x90\x80\x80", true},
      {"\xF4\x8F\xBF\xBF", true},      // U+10FFFF
      {"\xC0\x80", false},             // overlong NUL
      {"\xC1\xBF", false},             // overlong
      {"\xE0\x9F\xBF", false},         // overlong three-byte form
      {"\xF0\x8F\xBF\xBF", false},     // overlong four-byte form
      {"\xED\xA0\x80", false},         // U+D800
      {"\xED\xBF\xBF", false},         // U+DFFF
      {"\xF4\x90\x80\x80", false},     // U+110000
      {"\xF5\x80\x80\x80", false},
      {"\xFF", false},
      {"\x80", false},                 // lone continuation byte
      {"abc\xE2\x82", false},          // truncated at the end
      {"abcdefgh\xF0\x9F\x98", false}, // truncated after the ASCII fast path
      {"abcdefghijklmnop\xE2\x82\xAC", true},
  };
  for (const auto& c : cases) EXPECT_EQ(is_valid(c.bytes), c.valid) << testing::PrintToString(c.bytes);
}

TEST(Utf8DecodeLossy, ReplacesEachMaximalSubpartOnce) {
  const struct {
    std::string bytes;
    std::string expected;
  } cases[] = {
      {"plain \xE2\x82\xAC", "plain \xE2\x82\xAC"},
      {"\xE2\x82", FFFD},                        // a truncated but valid prefix
      {"\xF0\x80\x80", FFFD + FFFD + FFFD},      // F0 80 is no valid prefix
      {"\xF4\x90\x80\x80", FFFD + FFFD + FFFD + FFFD},
      {"\xED\xA0\x80", FFFD + FFFD + FFFD},
      {"\xC0\xAF", FFFD + FFFD},
      {"\xF1\x80\x80", FFFD},
      {"\xF1\x80\x80" "A", FFFD + "A"},
      // The example of the Unicode standard, chapter 3 (U+FFFD substitution).
      {"\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
       "a" + FFFD + FFFD + FFFD + "b" + FFFD + "c" + FFFD + FFFD + "d"},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_lossy(c.bytes), c.expected) << testing::PrintToString(c.bytes);
}

TEST(Utf8WhiteSpace, TheWhiteSpacePropertyAndNothingElse) {
  for (char32_t c : {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20, 0x85, 0xA0, 0x1680, 0x2000, 0x200A, 0x2028, 0x2029,
                     0x202F, 0x205F, 0x3000}) {
    EXPECT_TRUE(is_white_space(c)) << std::hex << static_cast<unsigned>(c);
  }
  for (char32_t c : {0x00, 0x08, 0x0E, 0x1C, 0x1F, 0x7F, 0x180E, 0x200B, 0x2060, 0xFEFF}) {
    EXPECT_FALSE(is_white_space(c)) << std::hex << static_cast<unsigned>(c);
  }
  EXPECT_EQ(white_space_at("a\xE3\x80\x80", 1), 3u);
  EXPECT_EQ(white_space_at("\xE2\x80\x8B", 0), 0u);  // zero-width space
  EXPECT_EQ(white_space_at("\xE3\x80", 0), 0u);      // truncated
  EXPECT_EQ(white_space_at("x", 5), 0u);
  EXPECT_EQ(white_space_before("a\xC2\x85", 3), 2u);
  EXPECT_EQ(white_space_before("\x85", 1), 0u);      // a lone continuation byte
  EXPECT_EQ(white_space_before("a", 0), 0u);
}

TEST(Utf8Trim, RemovesWhiteSpaceAtBothEndsOnly) {
  EXPECT_EQ(trim(" \t\xC2\xA0 a \xE3\x80\x80 b\r\n\xE2\x80\xA9"), "a \xE3\x80\x80 b");
  EXPECT_EQ(trim("\xEF\xBB\xBF x"), "\xEF\xBB\xBF x");
  EXPECT_EQ(trim(" \n\t"), "");
  EXPECT_EQ(trim(""), "");
  EXPECT_EQ(trim_start("  a  "), "a  ");
  // Invalid bytes are no whitespace and stop the trim.
  EXPECT_EQ(trim(" \xFF "), "\xFF");
}

TEST(Utf8CodePoints, DecodeAndEncodeRoundTrip) {
  for (char32_t c : {0x00, 0x41, 0x7F, 0x80, 0x7FF, 0x800, 0xD7FF, 0xE000, 0xFFFD, 0xFFFF, 0x10000, 0x10FFFF}) {
    std::string encoded;
    append(encoded, c);
    EXPECT_TRUE(is_valid(encoded)) << std::hex << static_cast<unsigned>(c);
    std::size_t pos = 0;
    EXPECT_EQ(next_code_point(encoded, pos), c);
    EXPECT_EQ(pos, encoded.size());
  }
  std::size_t pos = 0;
  EXPECT_EQ(next_code_point("\xE2\x82", pos), 0xFFFDu);
  EXPECT_EQ(pos, 1u);
}

TEST(Utf8Validator, PiecesGiveTheWholeVerdict) {
  // Texts with characters of every length and the classic defects, each cut
  // at every position into two pieces and fed byte by byte.
  const std::string texts[] = {
      "", "plain", "\u00E9\u6F22\U0001F600x", "a\xC3", "\xF0\x9F\x98", "\xED\xA0\x80", "\xC0\xAF", "\xE0\x80\x80x",
      "\xF4\x90\x80\x80", "\xF8\x88\x80\x80\x80", "x\x80", "\xE6\xBC\xA2\xE5", "\xC3\xA9\xC3", "\xEF\xBB\xBFok"};
  for (const std::string& text : texts) {
    const bool expected = is_valid(text);
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
      Validator v;
      v.feed(std::string_view(text).substr(0, cut));
      v.feed(std::string_view(text).substr(cut));
      EXPECT_EQ(v.finish(), expected) << testing::PrintToString(text) << " cut at " << cut;
    }
    Validator bytes;
    for (const char c : text) bytes.feed(std::string_view(&c, 1));
    EXPECT_EQ(bytes.finish(), expected) << testing::PrintToString(text);
  }
  // A piece that fails stays failed, whatever follows.
  Validator v;
  EXPECT_FALSE(v.feed("\xFF"));
  EXPECT_FALSE(v.feed("fine"));
  EXPECT_FALSE(v.finish());
}

}  // namespace
}  // namespace sorvane::utf8
