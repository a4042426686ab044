// The built-in encoding of a Compact Font Format font program (a FontFile3
// stream of subtype Type1C; Adobe Technical Note #5176): the code-to-glyph
// table of its first font, with glyph names taken from its charset. Every
// offset and count in the program is checked against its length. Stateless.
#pragma once

#include <optional>
#include <string_view>

#include "font/encoding.hpp"

namespace sorvane::font {

// The glyph names by code that the CFF program `program` encodes, or nothing
// when the program is damaged, CID-keyed, or uses a predefined Expert
// encoding or charset. A program with the predefined Standard encoding gives
// StandardEncoding.
[[nodiscard]] std::optional<GlyphNames> cff_builtin_encoding(std::string_view program);

}  // namespace sorvane::font
