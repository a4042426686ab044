// Glyph names to Unicode text, following the Adobe Glyph List naming
// rules: the name is cut at its first period, split into components
// at underscores, and each component is looked up in the Adobe Glyph List
// (or, for the ZapfDingbats font, in the ITC Zapf Dingbats glyph list) or
// read as a uniXXXX[XXXX...] or uXXXX[XX] name. The lists are constant
// tables; nothing here keeps state.
#pragma once

#include <string>
#include <string_view>

namespace sorvane::font {

// Appends the Unicode text (UTF-8) of the glyph name `name` to `out` and
// returns true, or leaves `out` unchanged and returns false when no
// component of the name has a known meaning. `zapf_dingbats` selects the ITC
// Zapf Dingbats list in place of the Adobe Glyph List for names a<N>.
bool append_glyph_name_text(std::string_view name, std::string& out, bool zapf_dingbats = false);

}  // namespace sorvane::font
