#include "font/cmap.hpp"

#include <gtest/gtest.h>

#include <string>

namespace sorvane::font {
namespace {

std::string text_of(const CMap& map, std::uint32_t code) {
  std::string out;
  if (!map.append_text(code, out)) return "<none>";
  return out;
}

CMap parsed(std::string_view program) {
  CMap map;
  map.add_program(program);
  map.finish();
  return map;
}

TEST(CMapTest, ReadsCodesByCodeSpaceRanges) {
  // Shift-JIS-like: one-byte codes 00-80 and A0-DF, two-byte codes 8140-9FFC.
  const CMap map = parsed(
      "3 begincodespacerange <00> <80> <A0> <DF> <8140> <9FFC> endcodespacerange");
  struct Case {
    std::string bytes;
    std::uint32_t code;
    std::size_t length;
  };
  const Case cases[] = {
      {"A", 0x41, 1},
      {"\xB0", 0xB0, 1},
      {"\x81\x40", 0x8140, 2},
      {"\x81\x30", 0x81, 1},  // second byte outside the range: no match, shortest length
      {"\x81", 0x81, 1},      // truncated two-byte code
      {"\xFF\xFF", 0xFF, 1},
  };
  for (const auto& c : cases) {
    std::uint32_t code = 0;
    EXPECT_EQ(map.read_code(c.bytes, 0, code), c.length) << c.bytes;
    EXPECT_EQ(code, c.code) << c.bytes;
  }

  // Without code space ranges of its own length, a map still reads at least
  // one byte and never past the end.
  const CMap four = parsed("1 begincodespacerange <00000000> <FFFFFFFF> endcodespacerange");
  std::uint32_t code = 0;
  EXPECT_EQ(four.read_code("\x01\x02\x03\x04\x05", 0, code), 4u);
  EXPECT_EQ(code, 0x01020304u);
  EXPECT_EQ(four.read_code("\x01\x02", 0, code), 2u);
  EXPECT_EQ(CMap().read_code("xy", 1, code), 1u);
}

TEST(CMapTest, LaterMappingsWinOverlaps) {
  const CMap map = parsed(
      "1 begincidrange <0000> <FFFF> 1000 endcidrange\n"
      "2 begincidrange <0010> <001F> 10 <0018> <0019> 500 endcidrange\n"
      "1 begincidchar <0011> 7 endcidchar\n"
      "1 beginbfrange <0000> <00FF> <0100> endbfrange\n"
      "1 beginbfchar <0005> <0041> endbfchar\n");
  EXPECT_EQ(map.cid(0x0000), 1000u);
  EXPECT_EQ(map.cid(0x0010), 10u);
  EXPECT_EQ(map.cid(0x0011), 7u);
  EXPECT_EQ(map.cid(0x0012), 12u);
  EXPECT_EQ(map.cid(0x0019), 501u);
  EXPECT_EQ(map.cid(0x001A), 20u);
  EXPECT_EQ(map.cid(0x0020), 1032u);
  EXPECT_EQ(map.cid(0x10000), 0u);  // outside every range: the .notdef CID
  EXPECT_EQ(text_of(map, 0x0004), "\u0104");
  EXPECT_EQ(text_of(map, 0x0005), "A");
  EXPECT_EQ(text_of(map, 0x0100), "<none>");
}

TEST(CMapTest, DestinationForms) {
  const CMap map = parsed(
      "4 beginbfchar\n"
      "<01> <D835DC00>\n"      // surrogate pair
      "<02> <D800>\n"          // lone surrogate
      "<03> (\\000A)\n"        // literal string
      "<04> <>\n"              // empty destination
      "endbfchar\n"
      "2 beginbfrange\n"
      "<10> <13> <D835DC00>\n"  // incrementing a supplementary character
      "<20> <21> [<0066006C> /f_i]\n"
      "endbfrange\n");
  EXPECT_EQ(text_of(map, 1), "\U0001D400");
  EXPECT_EQ(text_of(map, 2), "\uFFFD");
  EXPECT_EQ(text_of(map, 3), "A");
  EXPECT_EQ(text_of(map, 4), "");
  EXPECT_EQ(text_of(map, 0x13), "\U0001D403");
  EXPECT_EQ(text_of(map, 0x20), "fl");
  EXPECT_EQ(text_of(map, 0x21), "fi");
  EXPECT_EQ(text_of(map, 0x22), "<none>");
}

TEST(CMapTest, WritingModeAndUseCMap) {
  const CMap map = parsed("/CMapName /X def /WMode 1 def /UniJIS-UCS2-H usecmap");
  EXPECT_EQ(map.writing_mode(), 1);
  EXPECT_EQ(map.used_cmap_name(), "UniJIS-UCS2-H");
  const CMap identity = CMap::identity(false);
  EXPECT_EQ(identity.cid(0x1234), 0x1234u);
  EXPECT_EQ(identity.writing_mode(), 0);
}

TEST(CMapTest, GarbageNeverBreaksTheParser) {
  std::string garbage;
  std::uint32_t x = 12345;
  for (int i = 0; i < 20000; ++i) {
    x = x * 1103515245 + 12345;
    garbage += static_cast<char>(x >> 16);
  }
  const std::string programs[] = {
      garbage,
      "beginbfrange <01> <02> [<0041> [<0042>] <0043>] <0003> <0001> <0041> endbfrange",
      "begincodespacerange <0000000000> <FFFFFFFFFF> <00> <0000> endcodespacerange",
      "beginbfchar <0102030405> <0041> <01> endbfchar <(((((",
      "begincidrange <00> <FF> 99999999999 <00> <FF> -5 endcidrange",
      std::string("\0\0\0<", 4),
  };
  for (const auto& p : programs) {
    CMap map = parsed(p);
    std::uint32_t code = 0;
    EXPECT_GE(map.read_code(p, 0, code), 1u);
    std::string out;
    for (std::uint32_t c : {0u, 1u, 0x41u, 0xFFFFu}) map.append_text(c, out);
  }
}

TEST(CMapTest, ManyMappingsAreBounded) {
  std::string program = "beginbfchar\n";
  for (int i = 0; i < 50000; ++i) {
    char line[32];
    std::snprintf(line, sizeof line, "<%04X> <%04X>\n", i, i + 1);
    program += line;
  }
  program += "endbfchar\n";
  const CMap map = parsed(program);
  EXPECT_EQ(text_of(map, 0x40), "A");
  EXPECT_EQ(text_of(map, 49999), "\uC350");
}

// Every destination of a bfrange array is a mapping, empty ones included:
// an array of a million "()" fills the map instead of growing it, and what
// comes after it is dropped.
TEST(CMapTest, EmptyArrayDestinationsCountTowardsTheCap) {
  std::string program = "beginbfrange <00000000> <FFFFFFFF> [<0041> ";
  for (std::size_t i = 0; i < CMap::MAX_MAPPINGS + 100; ++i) program += "()";
  program += "] endbfrange beginbfchar <00000001> <0042> endbfchar";
  const CMap map = parsed(program);
  EXPECT_EQ(text_of(map, 0), "A");
  EXPECT_EQ(text_of(map, 1), "");  // the bfchar after the array found the map full
  EXPECT_EQ(text_of(map, CMap::MAX_MAPPINGS - 2), "");
  EXPECT_EQ(text_of(map, CMap::MAX_MAPPINGS - 1), "<none>");

  // No destination keeps more than 512 bytes, however long it is written:
  // a range of 256 codes cannot make each code's text megabytes long.
  std::string long_destination = "1 beginbfrange <00> <FF> <";
  for (int i = 0; i < 100000; ++i) long_destination += "0041";
  const CMap truncated = parsed(long_destination + "> endbfrange");
  EXPECT_EQ(text_of(truncated, 0), std::string(255, 'A') + "A");
  EXPECT_EQ(text_of(truncated, 1), std::string(255, 'A') + "B");

  // Arrays outside a bfrange entry are passed over whole.
  const CMap other = parsed("[<0041> [<0042>] <0043>] beginbfchar <01> <0044> endbfchar");
  EXPECT_EQ(text_of(other, 1), "D");
}

}  // namespace
}  // namespace sorvane::font
