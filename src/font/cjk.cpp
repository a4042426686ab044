#include "font/cjk.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <iterator>
#include <span>

#include "utf8/utf8.hpp"

namespace sorvane::font {
namespace {

// Codes low..low + span map to CIDs cid, cid + 1, ... (CIDs of the Adobe
// collections stay below 65536, and so do the ranges of one CMap).
struct PredefinedCidRange {
  std::uint32_t low;
  std::uint16_t span;
  std::uint16_t cid;
};

struct PredefinedCMap {
  std::string_view name;
  std::string_view parent;  // the CMap it uses (code space, mappings), or empty
  std::string_view base;    // a CMap whose mappings it repeats, stored as differences, or empty
  int writing_mode;
  std::span<const CodeSpaceRange> code_space;
  std::span<const PredefinedCidRange> cids;  // sorted by code, disjoint; CID 0 undoes a mapping of the base
};

// The text of a CID that is not one BMP character: a supplementary
// character, or several characters (such as "XIII" or "(1)").
struct CidText {
  std::uint32_t cid;
  std::string_view text;  // UTF-8
};

}  // namespace

struct CharacterCollection {
  std::string_view ordering;
  // By CID, the BMP character of the CID, or 0 where there is none or the
  // text is in `text`. Most CIDs of a collection have text and consecutive
  // CIDs rarely have consecutive characters, so a dense array is both the
  // smallest form and a direct lookup.
  std::span<const std::uint16_t> bmp;
  std::span<const CidText> text;  // sorted by CID
};

namespace {

#include "font/tables/predefined_cmaps.inc"
#include "font/tables/collections.inc"

// The lookups below are binary searches.
static_assert(std::is_sorted(std::begin(PREDEFINED_CMAPS), std::end(PREDEFINED_CMAPS),
                             [](const PredefinedCMap* a, const PredefinedCMap* b) { return a->name < b->name; }));
static_assert(std::is_sorted(std::begin(COLLECTIONS), std::end(COLLECTIONS),
                             [](const CharacterCollection& a, const CharacterCollection& b) {
                               return a.ordering < b.ordering;
                             }));
constexpr bool sorted_by_cid(std::span<const CidText> table) {
  return std::is_sorted(table.begin(), table.end(), [](const CidText& a, const CidText& b) { return a.cid < b.cid; });
}
static_assert(std::all_of(std::begin(COLLECTIONS), std::end(COLLECTIONS),
                          [](const CharacterCollection& c) { return sorted_by_cid(c.text); }));

const PredefinedCMap* find_cmap(std::string_view name) {
  const auto* it = std::lower_bound(std::begin(PREDEFINED_CMAPS), std::end(PREDEFINED_CMAPS), name,
                                    [](const PredefinedCMap* c, std::string_view key) { return c->name < key; });
  return it != std::end(PREDEFINED_CMAPS) && (*it)->name == name ? *it : nullptr;
}

// How deep the parents and bases of one predefined CMap may nest. The
// tables nest two deep at most (UniJIS-UTF16-V uses UniJIS-UTF16-H, whose
// base is UniJIS-UCS2-H); the bound only guards against a fault in them.
constexpr int MAX_NESTING = 4;

// Adds the code -> CID mappings of `c` to `map`: first those of its parent
// and its base, so that its own take precedence.
void add_cids(const PredefinedCMap& c, CMap& map, int depth) {
  if (depth > MAX_NESTING) return;
  if (const PredefinedCMap* parent = find_cmap(c.parent)) add_cids(*parent, map, depth + 1);
  if (const PredefinedCMap* base = find_cmap(c.base)) add_cids(*base, map, depth + 1);
  for (const PredefinedCidRange& r : c.cids) map.add_cid(r.low, r.low + r.span, r.cid);
}

// Adds the code space of `c` and of the CMaps it uses, theirs first.
void add_code_space(const PredefinedCMap& c, CMap& map, int depth) {
  if (depth > MAX_NESTING) return;
  if (const PredefinedCMap* parent = find_cmap(c.parent)) add_code_space(*parent, map, depth + 1);
  for (const CodeSpaceRange& r : c.code_space) map.add_code_space(r);
}

}  // namespace

bool add_predefined_cmap(std::string_view name, CMap& map) {
  const PredefinedCMap* c = find_cmap(name);
  if (c == nullptr) return false;
  add_code_space(*c, map, 0);
  add_cids(*c, map, 0);
  map.set_writing_mode(c->writing_mode);
  return true;
}

const CharacterCollection* character_collection(std::string_view registry, std::string_view ordering) {
  if (registry != "Adobe") return nullptr;
  const auto* it = std::lower_bound(std::begin(COLLECTIONS), std::end(COLLECTIONS), ordering,
                                    [](const CharacterCollection& c, std::string_view key) { return c.ordering < key; });
  return it != std::end(COLLECTIONS) && it->ordering == ordering ? &*it : nullptr;
}

bool append_collection_text(const CharacterCollection& collection, std::uint32_t cid, std::string& out) {
  if (cid < collection.bmp.size() && collection.bmp[cid] != 0) {
    utf8::append(out, static_cast<char32_t>(collection.bmp[cid]));
    return true;
  }
  const auto it = std::lower_bound(collection.text.begin(), collection.text.end(), cid,
                                   [](const CidText& t, std::uint32_t key) { return t.cid < key; });
  if (it == collection.text.end() || it->cid != cid) return false;
  out += it->text;
  return true;
}

}  // namespace sorvane::font
