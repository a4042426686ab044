// Data that composite fonts of Chinese, Japanese and Korean documents lean
// on without carrying it: the predefined CMaps named by /Encoding (such as
// H and V of Adobe-Japan1) and the Unicode text of the CIDs of the Adobe
// character collections (Adobe-Japan1, -GB1, -CNS1, -Korea1), for fonts
// that have no ToUnicode map. Both come from Adobe's published CMap files
// as generated constant tables (tools/gen_font_tables.py): every predefined
// CMap of ISO 32000-1 for the four collections, Shift-JIS, EUC, GBK, UHC,
// Big Five and the UCS-2 and UTF-16 forms of Unicode, horizontal and vertical.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "font/cmap.hpp"

namespace sorvane::font {

// Adds the predefined CMap `name` to `map`: first the CMaps it uses, then
// its own code space ranges, code -> CID mappings and writing mode. Returns
// false, leaving `map` as it was, when the CMap is not one of the tables
// (Identity-H and Identity-V are not: CMap::use_identity stands for them).
bool add_predefined_cmap(std::string_view name, CMap& map);

struct CharacterCollection;

// The character collection Registry-Ordering whose CIDs have Unicode text,
// or nullptr (any Registry other than Adobe, an Ordering without a table).
// The Supplement does not matter: supplements only add CIDs.
[[nodiscard]] const CharacterCollection* character_collection(std::string_view registry, std::string_view ordering);

// Appends the Unicode text (UTF-8) of `cid` in `collection` to `out` and
// returns true, or returns false when the collection gives it none.
bool append_collection_text(const CharacterCollection& collection, std::uint32_t cid, std::string& out);

}  // namespace sorvane::font
