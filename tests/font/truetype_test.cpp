/*
 * Checks that truetype_glyph_unicodes maps each glyph of the fixture font to its Unicode
 * character. It also checks that truncated or byte-flipped copies of the font return without
 * reading past the buffer.
 */
#include "font/truetype.hpp"

#include <gtest/gtest.h>

#include <string>

#include "font/truetype_fixture.hpp"

namespace sorvane::font {
namespace {

TEST(TrueTypeTest, GlyphUnicodesFromFormat4Cmap) {
  const std::vector<char32_t> unicodes = truetype_glyph_unicodes(tiny_truetype());
  // Glyph 1 is reached by 'A' and 'a'; the lower character wins.
  EXPECT_EQ(unicodes, (std::vector<char32_t>{0, U'A', U'B', U'C', 0}));
}

TEST(TrueTypeTest, DamagedProgramsNeverReadPastTheEnd) {
  const std::string program = tiny_truetype();
  // Every prefix is tried, from empty up to one byte short.
  for (std::size_t n = 0; n < program.size(); ++n) (void)truetype_glyph_unicodes(program.substr(0, n));
  std::string flipped = program;
  for (std::size_t i = 0; i < flipped.size(); ++i) {
    flipped[i] = static_cast<char>(~flipped[i]);
    (void)truetype_glyph_unicodes(flipped);
    // Restoring the byte keeps one damaged byte per call.
    flipped[i] = program[i];
  }
  EXPECT_TRUE(truetype_glyph_unicodes("not a font").empty());
}

}  // namespace
}  // namespace sorvane::font
