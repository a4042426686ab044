// A tiny TrueType font program for the font tests: a 'maxp' table with five
// glyphs and a (3,1) format 4 'cmap' that maps A-C to glyphs 1-3 by delta and
// 'a' to glyph 1 through the glyph index array.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

namespace sorvane::font {

inline std::string tiny_truetype() {
  auto u16 = [](std::initializer_list<std::uint32_t> values) {
    std::string out;
    for (const auto v : values) {
      out += static_cast<char>(v >> 8);
      out += static_cast<char>(v & 0xFF);
    }
    return out;
  };
  auto u32 = [&](std::uint32_t v) { return u16({v >> 16, v & 0xFFFF}); };
  const std::string maxp = u32(0x00005000) + u16({5});
  const std::string format4 = u16({4, 0, 0, 6, 0, 0, 0,     // header, segCountX2 = 6
                                   0x43, 0x61, 0xFFFF, 0,   // endCode, reservedPad
                                   0x41, 0x61, 0xFFFF,      // startCode
                                   0xFFC0, 0, 1,            // idDelta
                                   0, 4, 0,                 // idRangeOffset
                                   1});                     // glyphIdArray
  const std::string cmap = u16({0, 1, 3, 1}) + u32(12) + format4;
  const std::uint32_t first = 12 + 2 * 16;
  return u32(0x00010000) + u16({2, 0, 0, 0}) + "cmap" + u32(0) + u32(first) + u32(cmap.size()) + "maxp" + u32(0) +
         u32(first + static_cast<std::uint32_t>(cmap.size())) + u32(maxp.size()) + cmap + maxp;
}

}  // namespace sorvane::font
