// Glyph names to Unicode text, following the Adobe Glyph List naming
// rules: the name is cut at its first period, split into components
// at underscores, and each component is looked up in the Adobe Glyph List
// (or, for the ZapfDingbats font, in the ITC Zapf Dingbats glyph list) or
// read as a uniXXXX[XXXX...] or uXXXX[XX] name. The lists are constant
// tables; nothing here keeps state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sorvane::font {

// Appends the Unicode text (UTF-8) of the glyph name `name` to `out` and
// returns true, or leaves `out` unchanged and returns false when no
// component of the name has a known meaning. `zapf_dingbats` selects the ITC
// Zapf Dingbats list in place of the Adobe Glyph List for names a<N>.
bool append_glyph_name_text(std::string_view name, std::string& out, bool zapf_dingbats = false);

// Replaces every Latin ligature U+FB00 to U+FB06 in the UTF-8 text `text`,
// from byte `from` on, by the letters it joins ("ff", "fi", "fl", "ffi",
// "ffl", "st", "st"): a reader searches for "file", not for its
// presentation form. Text that a ToUnicode map gives is not passed here.
void expand_latin_ligatures(std::string& text, std::size_t from = 0);

// How the glyphs of a bitmap font are numbered when they have no names of
// their own: decimal numbers after a prefix of at most three letters (a82,
// g12, c65, cid37, or 97 alone), or two hexadecimal digits after at most one
// letter (G3A, 3a).
enum class NumericNames : std::uint8_t { decimal, hex };

// The number that the glyph name `name` carries in the form `form`, when it
// is at most 255 (a one-byte character code), else nothing.
[[nodiscard]] std::optional<std::uint8_t> numeric_glyph_name(std::string_view name, NumericNames form);

}  // namespace sorvane::font
