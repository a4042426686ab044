#include "font/range_table.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <vector>

namespace sorvane::font {
namespace {

struct Entry {
  std::uint32_t low, high;
};

// The entry that decides each code of 0..limit-1 when the latest covering
// entry wins, by trying every entry for every code.
std::vector<std::optional<std::uint32_t>> brute_force(const std::vector<Entry>& entries, std::uint32_t limit) {
  std::vector<std::optional<std::uint32_t>> owner(limit);
  for (std::uint32_t i = 0; i < entries.size(); ++i) {
    for (std::uint32_t c = entries[i].low; c <= entries[i].high && c < limit; ++c) owner[c] = i;
  }
  return owner;
}

std::vector<std::optional<std::uint32_t>> looked_up(const std::vector<Entry>& entries, std::uint32_t limit) {
  const std::vector<RangePiece> pieces = resolve_ranges(entries);
  for (std::size_t i = 1; i < pieces.size(); ++i) EXPECT_LT(pieces[i - 1].high, pieces[i].low);
  std::vector<std::optional<std::uint32_t>> owner(limit);
  for (std::uint32_t c = 0; c < limit; ++c) {
    if (const RangePiece* p = find_range_piece(pieces, c)) owner[c] = p->entry;
  }
  return owner;
}

TEST(RangeTableTest, LatestEntryDecidesEachCode) {
  const std::vector<std::vector<Entry>> cases = {
      {},
      {{3, 7}},
      {{0, 0}, {1, 1}, {2, 5}, {9, 12}},  // ascending and disjoint
      {{0, 4}, {4, 9}},                   // touching: the later one takes 4
      {{10, 20}, {0, 5}},                 // disjoint but descending
      {{0, 30}, {5, 6}, {20, 40}},        // nested and overlapping
      {{2, 8}, {6, 3}, {9, 9}},           // an inverted entry counts for nothing
      {{5, 1}},
  };
  for (const auto& entries : cases) EXPECT_EQ(looked_up(entries, 64), brute_force(entries, 64));
}

TEST(RangeTableTest, RandomTablesMatchBruteForce) {
  std::mt19937 random(7);
  for (int round = 0; round < 2000; ++round) {
    std::vector<Entry> entries;
    const int n = static_cast<int>(random() % 8);
    const bool ascending = round % 2 == 0;  // half of them mostly in order, as producers write them
    std::uint32_t next = 0;
    for (int i = 0; i < n; ++i) {
      const std::uint32_t low = ascending ? next + random() % 3 : random() % 60;
      const std::uint32_t high = low + random() % 6 - (random() % 10 == 0 ? 2 : 0);
      entries.push_back({low, high});
      next = high + 1;
    }
    ASSERT_EQ(looked_up(entries, 80), brute_force(entries, 80)) << "round " << round;
  }
}

}  // namespace
}  // namespace sorvane::font
