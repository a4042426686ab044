#include "font/truetype.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace sorvane::font {
namespace {

// The most characters read from one subtable: the whole Unicode code space
// once. A format 12 table with overlapping groups cannot make more work.
constexpr std::uint64_t MAX_CHARACTERS = 0x110000;

class Reader {
 public:
  explicit Reader(std::string_view data) : data_(data) {}

  [[nodiscard]] std::optional<std::uint32_t> u16(std::size_t pos) const { return number(pos, 2); }
  [[nodiscard]] std::optional<std::uint32_t> u32(std::size_t pos) const { return number(pos, 4); }

 private:
  [[nodiscard]] std::optional<std::uint32_t> number(std::size_t pos, std::size_t n) const {
    if (pos > data_.size() || data_.size() - pos < n) return std::nullopt;
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < n; ++i) v = (v << 8) | static_cast<unsigned char>(data_[pos + i]);
    return v;
  }

  std::string_view data_;
};

// The offset of the table tagged `tag`, or nothing.
std::optional<std::size_t> find_table(const Reader& r, std::string_view program, std::string_view tag) {
  const auto tables = r.u16(4);
  if (!tables) return std::nullopt;
  for (std::uint32_t i = 0; i < *tables; ++i) {
    const std::size_t record = 12 + 16 * std::size_t{i};
    if (record + 16 > program.size()) return std::nullopt;
    if (program.substr(record, 4) == tag) return r.u32(record + 8);
  }
  return std::nullopt;
}

void record(std::vector<char32_t>& unicodes, std::uint32_t glyph, std::uint32_t c) {
  if (glyph == 0 || glyph >= unicodes.size()) return;
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return;
  if (unicodes[glyph] == 0 || c < unicodes[glyph]) unicodes[glyph] = static_cast<char32_t>(c);
}

// Format 4: segments of 16-bit codes, mapped by delta or through the glyph
// index array.
bool read_format4(const Reader& r, std::size_t at, std::vector<char32_t>& unicodes) {
  const auto seg_x2 = r.u16(at + 6);
  if (!seg_x2 || *seg_x2 == 0) return false;
  const std::size_t ends = at + 14;
  const std::size_t starts = ends + *seg_x2 + 2;
  const std::size_t deltas = starts + *seg_x2;
  const std::size_t range_offsets = deltas + *seg_x2;
  std::uint64_t budget = MAX_CHARACTERS;
  for (std::size_t s = 0; s < *seg_x2 / 2; ++s) {
    const auto end = r.u16(ends + 2 * s);
    const auto start = r.u16(starts + 2 * s);
    const auto delta = r.u16(deltas + 2 * s);
    const auto range_offset = r.u16(range_offsets + 2 * s);
    if (!end || !start || !delta || !range_offset) return false;
    for (std::uint32_t c = *start; c <= *end && c != 0xFFFF && budget > 0; ++c, --budget) {
      std::uint32_t glyph = 0;
      if (*range_offset == 0) {
        glyph = (c + *delta) & 0xFFFF;
      } else {
        const std::size_t pos = range_offsets + 2 * s + *range_offset + 2 * std::size_t{c - *start};
        const auto g = r.u16(pos);
        if (!g) break;
        glyph = *g == 0 ? 0 : (*g + *delta) & 0xFFFF;
      }
      record(unicodes, glyph, c);
    }
  }
  return true;
}

// Format 12: groups of 32-bit codes mapped to consecutive glyphs.
bool read_format12(const Reader& r, std::size_t at, std::vector<char32_t>& unicodes) {
  const auto groups = r.u32(at + 12);
  if (!groups) return false;
  std::uint64_t budget = MAX_CHARACTERS;
  for (std::uint32_t i = 0; i < *groups && budget > 0; ++i) {
    const std::size_t g = at + 16 + 12 * std::size_t{i};
    const auto start = r.u32(g);
    const auto end = r.u32(g + 4);
    const auto glyph = r.u32(g + 8);
    if (!start || !end || !glyph) return false;
    for (std::uint64_t c = *start; c <= *end && c <= 0x10FFFF && budget > 0; ++c, --budget) {
      record(unicodes, static_cast<std::uint32_t>(*glyph + (c - *start)), static_cast<std::uint32_t>(c));
    }
  }
  return true;
}

}  // namespace

std::vector<char32_t> truetype_glyph_unicodes(std::string_view program) {
  const Reader r(program);
  const auto cmap = find_table(r, program, "cmap");
  const auto maxp = find_table(r, program, "maxp");
  if (!cmap || !maxp) return {};
  const auto glyph_count = r.u16(*maxp + 4);
  const auto subtables = r.u16(*cmap + 2);
  if (!glyph_count || !subtables) return {};
  // Every glyph has an entry of at least two bytes in 'loca': a program that
  // claims more glyphs than that leaves room for is damaged, and its count
  // must not decide the size of the table below.
  if (*glyph_count > program.size() / 2) return {};

  // The best Unicode subtable: full repertoire (format 12) before BMP (format 4).
  std::optional<std::size_t> best;
  std::uint32_t best_format = 0;
  for (std::uint32_t i = 0; i < *subtables; ++i) {
    const std::size_t record = *cmap + 4 + 8 * std::size_t{i};
    const auto platform = r.u16(record);
    const auto encoding = r.u16(record + 2);
    const auto offset = r.u32(record + 4);
    if (!platform || !encoding || !offset) break;
    const bool unicode = *platform == 0 || (*platform == 3 && (*encoding == 1 || *encoding == 10));
    if (!unicode) continue;
    const std::size_t at = *cmap + *offset;
    const auto format = r.u16(at);
    if (!format || (*format != 4 && *format != 12)) continue;
    if (!best || *format > best_format) {
      best = at;
      best_format = *format;
    }
  }
  if (!best) return {};
  std::vector<char32_t> unicodes(*glyph_count, 0);
  const bool ok = best_format == 12 ? read_format12(r, *best, unicodes) : read_format4(r, *best, unicodes);
  if (!ok) return {};
  return unicodes;
}

}  // namespace sorvane::font
