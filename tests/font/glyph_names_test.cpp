/*
 * Tests three glyph-name helpers against tables of cases. The first turns a glyph name into
 * Unicode text appended to a string. The second replaces Latin ligature characters in UTF-8 text
 * from a byte offset onward. The third reads a decimal or hexadecimal code from names such as
 * "a82" or "G3A". Each loop tags a failing expectation with the input that caused it.
 */
#include "font/glyph_names.hpp"

#include <gtest/gtest.h>

#include <string>

namespace sorvane::font {
namespace {

// The table shows the naming rules. A suffix after a dot is dropped, so "a.sc" gives "a".
// Underscores join components, so "T_h.swash" gives "Th". "uni" takes groups of four hex digits
// and "u" takes one code point. A component that gives nothing is skipped, so "u0041_zzz_B" still
// gives "AB".
TEST(GlyphNamesTest, AdobeGlyphListRules) {
  struct Case {
    const char* name;
    const char* text;  // nullptr: no text
  };
  const Case cases[] = {
      {"A", "A"},
      {"space", " "},
      {"fi", "\uFB01"},
      {"dalethatafpatah", "\u05D3\u05B2"},  // an entry of several code points
      {"a.sc", "a"},
      {"one.oldstyle", "1"},
      {"f_f_i", "ffi"},
      {"f_f_i.liga", "ffi"},
      {"T_h.swash", "Th"},
      {"uni0041", "A"},
      {"uni00410042", "AB"},
      {"uni00e9", "\u00E9"},
      {"uniD800", nullptr},  // surrogates are not characters
      {"uni004", nullptr},
      {"u1F600", "\U0001F600"},
      {"u110000", nullptr},
      {"u0041_zzz_B", "AB"},  // an unknown component is skipped
      {".notdef", nullptr},
      {"", nullptr},
      {"g123", nullptr},
      {"a1", nullptr},  // a dingbat name only in the ZapfDingbats font
  };
  for (const auto& c : cases) {
    // Starting from "<" checks that the function appends rather than overwrites, and that it adds
    // nothing when it returns false.
    std::string out = "<";
    const bool found = append_glyph_name_text(c.name, out);
    EXPECT_EQ(found, c.text != nullptr) << c.name;
    EXPECT_EQ(out, std::string("<") + (c.text ? c.text : "")) << c.name;
  }
  // With the third argument true, "a1" resolves, although the two-argument call in the table
  // rejects it.
  std::string dingbat;
  EXPECT_TRUE(append_glyph_name_text("a1", dingbat, true));
  EXPECT_EQ(dingbat, "\u2701");
}

TEST(GlyphNamesTest, LatinLigaturesExpand) {
  struct Case {
    const char* text;
    std::size_t from;
    const char* expected;
  };
  // from is a byte offset. In the third case U+FB01 takes three UTF-8 bytes, so offset 3 is the
  // space. The first ligature stays and the second becomes "fi".
  const Case cases[] = {
      {"\uFB00\uFB01\uFB02\uFB03\uFB04\uFB05\uFB06", 0, "fffiflffifflstst"},
      {"e\uFB03cient \uFB01le", 0, "efficient file"},
      {"\uFB01 \uFB01", 3, "\uFB01 fi"},        // text before `from` is left alone
      {"\uFB07\uFB13\uFB4F\u00E9", 0, "\uFB07\uFB13\uFB4F\u00E9"},  // other presentation forms stay
      {"\xEF\xAC", 0, "\xEF\xAC"},               // a truncated sequence
      {"", 0, ""},
  };
  for (const auto& c : cases) {
    std::string text = c.text;
    expand_latin_ligatures(text, c.from);
    EXPECT_EQ(text, c.expected) << c.text;
  }
}

TEST(GlyphNamesTest, NumericNames) {
  struct Case {
    const char* name;
    int decimal;  // -1: none
    int hex;
  };
  // In the table, letters before the digits are skipped and the rest is read in the chosen base.
  // "ab12" gives 12 in decimal but nothing in hex. Results above 255, such as "a256" in both
  // bases, give nothing.
  const Case cases[] = {
      {"a82", 82, 0x82},  {"97", 97, 0x97},    {"cid37", 37, -1}, {"g255", 255, -1}, {"G3A", -1, 0x3A},
      {"3a", -1, 0x3A},   {"a256", -1, -1}, {"abcd1", -1, -1}, {"a1234", -1, -1}, {"a", -1, -1},
      {"", -1, -1},       {"a1b", -1, 0x1B},     {"uni0041", -1, -1}, {"ab12", 12, -1},   {"x7A", -1, 0x7A},
  };
  for (const auto& c : cases) {
    const auto d = numeric_glyph_name(c.name, NumericNames::decimal);
    const auto h = numeric_glyph_name(c.name, NumericNames::hex);
    EXPECT_EQ(d ? int{*d} : -1, c.decimal) << c.name;
    EXPECT_EQ(h ? int{*h} : -1, c.hex) << c.name;
  }
}

}  // namespace
}  // namespace sorvane::font
