/*
 * Reads the built-in encoding of the tiny CFF fixture, then feeds cff_builtin_encoding truncated,
 * altered and byte-flipped programs. The damaged inputs must give no result or at least return
 * without a crash.
 */
#include "font/cff.hpp"

#include <gtest/gtest.h>

#include <string>

#include "font/cff_fixture.hpp"

namespace sorvane::font {
namespace {

TEST(CffTest, BuiltinEncodingWithRangesSupplementsAndCustomNames) {
  const auto names = cff_builtin_encoding(tiny_cff());
  ASSERT_TRUE(names.has_value());
  EXPECT_EQ((*names)[65], "A");
  EXPECT_EQ((*names)[66], "B");
  EXPECT_EQ((*names)[0x30], "uni263A");
  EXPECT_EQ((*names)[0x61], "A");
  // A code that the encoding does not assign maps to an empty name.
  EXPECT_EQ((*names)[67], "");
}

TEST(CffTest, DamagedOrUnsupportedProgramsGiveNothing) {
  const std::string program = tiny_cff();
  // Cut at every length: never a read past the end.
  for (std::size_t n = 0; n < program.size(); ++n) (void)cff_builtin_encoding(program.substr(0, n));
  EXPECT_FALSE(cff_builtin_encoding("").has_value());
  EXPECT_FALSE(cff_builtin_encoding(tiny_cff("\x05")).has_value());  // unknown encoding format
  std::string wrong_version = program;
  // The header's first byte is the major version, and a value of 2 must be refused.
  wrong_version[0] = 2;
  EXPECT_FALSE(cff_builtin_encoding(wrong_version).has_value());
  std::string flipped = program;
  // Each byte is inverted in turn and restored before the next one, so every call sees exactly one
  // damaged byte; only a clean return is checked.
  for (std::size_t i = 0; i < flipped.size(); ++i) {
    flipped[i] = static_cast<char>(~flipped[i]);
    (void)cff_builtin_encoding(flipped);
    flipped[i] = program[i];
  }
}

}  // namespace
}  // namespace sorvane::font
