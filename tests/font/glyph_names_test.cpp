#include "font/glyph_names.hpp"

#include <gtest/gtest.h>

#include <string>

namespace sorvane::font {
namespace {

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
    std::string out = "<";
    const bool found = append_glyph_name_text(c.name, out);
    EXPECT_EQ(found, c.text != nullptr) << c.name;
    EXPECT_EQ(out, std::string("<") + (c.text ? c.text : "")) << c.name;
  }
  std::string dingbat;
  EXPECT_TRUE(append_glyph_name_text("a1", dingbat, true));
  EXPECT_EQ(dingbat, "\u2701");
}

}  // namespace
}  // namespace sorvane::font
