#include "font/cjk.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <iterator>
#include <span>

#include "utf8/utf8.hpp"

namespace sorvane::font {
namespace {

// Codes low..high map to CIDs cid, cid + 1, ...
struct PredefinedCidRange {
  std::uint32_t low, high, cid;
};

struct PredefinedCMap {
  std::string_view name;
  std::string_view parent;  // the CMap it uses, or empty
  int writing_mode;
  std::span<const CodeSpaceRange> code_space;
  std::span<const PredefinedCidRange> cids;  // sorted by code, disjoint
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

// A parent chain longer than this is a fault of the tables; real ones have
// one link (V uses H).
constexpr int MAX_PARENTS = 4;

}  // namespace

bool add_predefined_cmap(std::string_view name, CMap& map) {
  // The chain from `name` up to the CMap it uses first; an unknown parent
  // ends it.
  std::array<const PredefinedCMap*, MAX_PARENTS + 1> chain{};
  std::size_t n = 0;
  for (const PredefinedCMap* c = find_cmap(name); c != nullptr && n < chain.size(); c = find_cmap(c->parent)) {
    chain[n++] = c;
  }
  if (n == 0) return false;
  // Parents first, so that the CMap's own mappings take precedence.
  while (n-- > 0) {
    const PredefinedCMap& c = *chain[n];
    for (const CodeSpaceRange& r : c.code_space) map.add_code_space(r);
    for (const PredefinedCidRange& r : c.cids) map.add_cid(r.low, r.high, r.cid);
    map.set_writing_mode(c.writing_mode);
  }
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
