// Unicode values of the glyphs of an embedded TrueType font program
// (FontFile2), read backwards from its Unicode 'cmap' subtable (Apple
// TrueType Reference Manual, OpenType 'cmap' table): for composite fonts that
// come without a ToUnicode map, the text of a CID is the character that the
// font's own cmap maps to the CID's glyph. Every offset and count is checked
// against the program's length, and the work is bounded. Stateless.
#pragma once

#include <string_view>
#include <vector>

namespace sorvane::font {

// The Unicode scalar value of each glyph index of the TrueType program
// `program` (0 for a glyph that no character maps to), from its (3,1),
// (3,10) or (0,x) subtable in format 4 or 12; where several characters map
// to one glyph the lowest wins. Empty when the program has no usable
// Unicode subtable or is damaged.
[[nodiscard]] std::vector<char32_t> truetype_glyph_unicodes(std::string_view program);

}  // namespace sorvane::font
