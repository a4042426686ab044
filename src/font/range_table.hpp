// Tables keyed by ranges of codes or CIDs, as CMaps and the /W arrays of
// composite fonts declare them: entries may overlap and may span the whole
// code line, so they are never expanded; instead the line is cut into
// disjoint pieces that each point back at the entry that decides them, and
// a lookup is a binary search. Stateless helpers.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <vector>

namespace sorvane::font {

// Codes low..high take their value from entry number `entry`.
struct RangePiece {
  std::uint32_t low;
  std::uint32_t high;
  std::uint32_t entry;
};

// Cuts the code line into disjoint pieces, sorted by `low`, each taken from
// the latest entry (highest index) of `entries` that covers it; entries need
// members `low` and `high` (inclusive). Entries are visited latest first; a
// set of covered spans, merged as they grow, tells which parts are still
// free, so the whole costs O(n log n) in the number of entries.
template <typename Entry>
std::vector<RangePiece> resolve_ranges(const std::vector<Entry>& entries) {
  std::vector<RangePiece> pieces;
  // Entries in ascending order without overlaps, as producers nearly always
  // write them, are the pieces themselves.
  bool ordered = true;
  for (std::size_t i = 0; i < entries.size() && ordered; ++i) {
    ordered = entries[i].low <= entries[i].high && (i == 0 || entries[i - 1].high < entries[i].low);
  }
  if (ordered) {
    pieces.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
      pieces.push_back({static_cast<std::uint32_t>(entries[i].low), static_cast<std::uint32_t>(entries[i].high),
                        static_cast<std::uint32_t>(i)});
    }
    return pieces;
  }
  std::map<std::uint64_t, std::uint64_t> covered;  // low -> high
  for (std::size_t i = entries.size(); i-- > 0;) {
    const std::uint64_t a = entries[i].low;
    const std::uint64_t b = entries[i].high;
    if (b < a) continue;
    auto it = covered.upper_bound(a);
    if (it != covered.begin() && std::prev(it)->second >= a) --it;
    std::uint64_t cursor = a;
    std::uint64_t merged_low = a;
    std::uint64_t merged_high = b;
    const auto entry = static_cast<std::uint32_t>(i);
    while (it != covered.end() && it->first <= b) {
      if (it->first > cursor) {
        pieces.push_back({static_cast<std::uint32_t>(cursor), static_cast<std::uint32_t>(it->first - 1), entry});
      }
      cursor = std::max(cursor, it->second + 1);
      merged_low = std::min(merged_low, it->first);
      merged_high = std::max(merged_high, it->second);
      it = covered.erase(it);
    }
    if (cursor <= b) pieces.push_back({static_cast<std::uint32_t>(cursor), static_cast<std::uint32_t>(b), entry});
    covered.emplace(merged_low, merged_high);
  }
  std::sort(pieces.begin(), pieces.end(), [](const RangePiece& x, const RangePiece& y) { return x.low < y.low; });
  return pieces;
}

// The piece of `pieces` (as resolve_ranges makes them) that holds `code`, or nullptr.
inline const RangePiece* find_range_piece(const std::vector<RangePiece>& pieces, std::uint32_t code) {
  auto it = std::upper_bound(pieces.begin(), pieces.end(), code,
                             [](std::uint32_t c, const RangePiece& p) { return c < p.low; });
  if (it == pieces.begin()) return nullptr;
  --it;
  return code <= it->high ? &*it : nullptr;
}

}  // namespace sorvane::font
