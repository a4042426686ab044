// Simple-font encodings (ISO 32000-1 9.6.6): the named base encodings of
// Annex D, the built-in encodings of the Symbol and ZapfDingbats fonts, and
// the built-in encoding that an embedded Type 1 font program declares in its
// cleartext part. An encoding here is a glyph name per one-byte code; turning
// names into text is the business of glyph_names.hpp. The tables are
// constant; nothing here keeps state.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sorvane::font {

// The base encodings of PDF, the built-in ones of the Symbol and ZapfDingbats
// fonts, and TeX's T1 text encoding, which no PDF name denotes but which
// bitmap fonts of TeX's EC fonts number their glyphs by.
enum class NamedEncoding : std::uint8_t { standard, mac_roman, win_ansi, mac_expert, symbol, zapf_dingbats, tex_t1 };

// Glyph names by code; an empty name leaves the code unencoded.
using GlyphNames = std::array<std::string, 256>;

// The encoding that the PDF name `name` (without its slash, for example
// "WinAnsiEncoding") denotes, or nothing for any other name.
[[nodiscard]] std::optional<NamedEncoding> named_encoding(std::string_view name);

// The glyph name of `code` in `encoding`, or an empty view when the code is
// unencoded there.
[[nodiscard]] std::string_view encoding_glyph_name(NamedEncoding encoding, std::uint8_t code);

// The glyph names of every code of `encoding`.
[[nodiscard]] GlyphNames encoding_glyph_names(NamedEncoding encoding);

// The built-in encoding of a Type 1 font program from its cleartext part
// `cleartext` (the bytes before eexec): `/Encoding StandardEncoding def`
// gives StandardEncoding; `/Encoding 256 array ... dup <code> /<name> put
// ... def` gives those names. Nothing when the program declares no encoding
// that can be read.
[[nodiscard]] std::optional<GlyphNames> type1_builtin_encoding(std::string_view cleartext);

}  // namespace sorvane::font
