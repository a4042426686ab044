#include "font/cff.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace sorvane::font {
namespace {

#include "font/tables/cff_strings.inc"

// Big-endian reads that report running off the end instead of doing it.
class Reader {
 public:
  explicit Reader(std::string_view data) : data_(data) {}

  [[nodiscard]] std::size_t size() const { return data_.size(); }

  // The `n`-byte (1 to 4) unsigned number at `pos`, or nothing past the end.
  [[nodiscard]] std::optional<std::uint32_t> number(std::size_t pos, std::size_t n) const {
    if (n < 1 || n > 4 || pos > data_.size() || data_.size() - pos < n) return std::nullopt;
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < n; ++i) v = (v << 8) | static_cast<unsigned char>(data_[pos + i]);
    return v;
  }

  [[nodiscard]] std::string_view bytes(std::size_t pos, std::size_t n) const {
    if (pos > data_.size() || data_.size() - pos < n) return {};
    return data_.substr(pos, n);
  }

 private:
  std::string_view data_;
};

// An INDEX (TN #5176 section 5): `count` objects whose data spans follow.
struct Index {
  std::uint32_t count = 0;
  std::size_t offsets = 0;    // position of the offset array
  std::uint32_t off_size = 0;
  std::size_t data = 0;       // position of the byte before the first object
  std::size_t end = 0;        // position after the INDEX
};

std::optional<Index> read_index(const Reader& r, std::size_t pos) {
  Index index;
  const auto count = r.number(pos, 2);
  if (!count) return std::nullopt;
  index.count = *count;
  if (index.count == 0) {
    index.end = pos + 2;
    return index;
  }
  const auto off_size = r.number(pos + 2, 1);
  if (!off_size || *off_size < 1 || *off_size > 4) return std::nullopt;
  index.off_size = *off_size;
  index.offsets = pos + 3;
  const std::size_t table = (std::size_t{index.count} + 1) * index.off_size;
  if (index.offsets + table > r.size()) return std::nullopt;
  index.data = index.offsets + table - 1;
  const auto last = r.number(index.offsets + std::size_t{index.count} * index.off_size, index.off_size);
  if (!last || index.data + *last > r.size()) return std::nullopt;
  index.end = index.data + *last;
  return index;
}

// Object `i` of an INDEX, or an empty view when its offsets are damaged.
std::string_view index_object(const Reader& r, const Index& index, std::uint32_t i) {
  if (i >= index.count) return {};
  const auto start = r.number(index.offsets + std::size_t{i} * index.off_size, index.off_size);
  const auto stop = r.number(index.offsets + (std::size_t{i} + 1) * index.off_size, index.off_size);
  if (!start || !stop || *start < 1 || *stop < *start) return {};
  return r.bytes(index.data + *start, *stop - *start);
}

// The operands of the Top DICT entries that the encoding needs.
struct TopDict {
  std::optional<double> charset;
  std::optional<double> encoding;
  std::optional<double> char_strings;
  bool cid_keyed = false;
};

// Parses a DICT (TN #5176 section 4): operands, then the operator they belong to.
TopDict read_top_dict(std::string_view d) {
  TopDict top;
  std::vector<double> operands;
  std::size_t i = 0;
  auto byte = [&d](std::size_t k) { return k < d.size() ? static_cast<unsigned char>(d[k]) : 0u; };
  while (i < d.size()) {
    const unsigned b0 = byte(i);
    if (b0 <= 21) {
      unsigned op = b0;
      ++i;
      if (b0 == 12) op = 1200 + byte(i++);
      const double last = operands.empty() ? -1.0 : operands.back();
      if (op == 15) top.charset = last;
      if (op == 16) top.encoding = last;
      if (op == 17) top.char_strings = last;
      if (op == 1230) top.cid_keyed = true;  // ROS
      operands.clear();
      continue;
    }
    double v = 0;
    if (b0 == 28) {
      v = static_cast<std::int16_t>((byte(i + 1) << 8) | byte(i + 2));
      i += 3;
    } else if (b0 == 29) {
      v = static_cast<std::int32_t>((byte(i + 1) << 24) | (byte(i + 2) << 16) | (byte(i + 3) << 8) | byte(i + 4));
      i += 5;
    } else if (b0 == 30) {
      // A real number in nibbles; its value is of no use here, only its length.
      ++i;
      while (i < d.size() && (byte(i) & 0x0F) != 0x0F && (byte(i) & 0xF0) != 0xF0) ++i;
      ++i;
    } else if (b0 >= 32 && b0 <= 246) {
      v = static_cast<double>(b0) - 139;
      i += 1;
    } else if (b0 >= 247 && b0 <= 250) {
      v = (static_cast<double>(b0) - 247) * 256 + byte(i + 1) + 108;
      i += 2;
    } else if (b0 >= 251 && b0 <= 254) {
      v = -(static_cast<double>(b0) - 251) * 256 - byte(i + 1) - 108;
      i += 2;
    } else {
      ++i;  // reserved
      continue;
    }
    // A DICT entry has few operands; a longer run is damage.
    if (operands.size() < 48) operands.push_back(v);
  }
  return top;
}

// A usable offset into the program, from a DICT operand.
std::optional<std::size_t> offset_of(std::optional<double> v, std::size_t size) {
  if (!v || *v < 0 || *v >= static_cast<double>(size)) return std::nullopt;
  return static_cast<std::size_t>(*v);
}

}  // namespace

std::optional<GlyphNames> cff_builtin_encoding(std::string_view program) {
  const Reader r(program);
  const auto header_size = r.number(2, 1);
  if (!header_size || r.number(0, 1) != 1u) return std::nullopt;  // major version 1
  const auto names = read_index(r, *header_size);
  if (!names) return std::nullopt;
  const auto top_dicts = read_index(r, names->end);
  if (!top_dicts || top_dicts->count == 0) return std::nullopt;
  const auto strings = read_index(r, top_dicts->end);
  if (!strings) return std::nullopt;
  const TopDict top = read_top_dict(index_object(r, *top_dicts, 0));
  if (top.cid_keyed) return std::nullopt;

  const double encoding_operand = top.encoding.value_or(0.0);
  if (encoding_operand == 0.0) return encoding_glyph_names(NamedEncoding::standard);
  if (encoding_operand == 1.0) return std::nullopt;  // Expert encoding
  const auto encoding = offset_of(top.encoding, r.size());
  const auto char_strings_at = offset_of(top.char_strings, r.size());
  if (!encoding || !char_strings_at) return std::nullopt;
  const auto char_strings = read_index(r, *char_strings_at);
  if (!char_strings || char_strings->count == 0) return std::nullopt;
  const std::uint32_t glyphs = char_strings->count;

  // The SID of each glyph (TN #5176 section 13); glyph 0 is .notdef. The
  // predefined ISOAdobe charset gives glyph i the SID i.
  std::vector<std::uint32_t> sids(glyphs, 0);
  const double charset_operand = top.charset.value_or(0.0);
  if (charset_operand == 0.0) {
    for (std::uint32_t g = 1; g < glyphs && g <= 228; ++g) sids[g] = g;
  } else if (charset_operand == 1.0 || charset_operand == 2.0) {
    return std::nullopt;  // Expert charsets
  } else {
    const auto charset = offset_of(top.charset, r.size());
    if (!charset) return std::nullopt;
    const auto format = r.number(*charset, 1);
    std::size_t pos = *charset + 1;
    std::uint32_t g = 1;
    if (format == 0u) {
      for (; g < glyphs; ++g, pos += 2) {
        const auto sid = r.number(pos, 2);
        if (!sid) break;
        sids[g] = *sid;
      }
    } else if (format == 1u || format == 2u) {
      const std::size_t left_size = *format == 1u ? 1 : 2;
      while (g < glyphs) {
        const auto first = r.number(pos, 2);
        const auto left = r.number(pos + 2, left_size);
        if (!first || !left) break;
        pos += 2 + left_size;
        for (std::uint32_t k = 0; k <= *left && g < glyphs; ++k) sids[g++] = *first + k;
      }
    } else {
      return std::nullopt;
    }
  }

  auto glyph_name = [&](std::uint32_t sid) -> std::string_view {
    if (sid < CFF_STANDARD_STRINGS.size()) return CFF_STANDARD_STRINGS[sid];
    return index_object(r, *strings, sid - static_cast<std::uint32_t>(CFF_STANDARD_STRINGS.size()));
  };

  // The encoding (TN #5176 section 12): codes of glyphs 1, 2, ... in format
  // 0 or as ranges in format 1, plus supplementary code-to-SID pairs when
  // the format's high bit is set.
  GlyphNames result;
  auto assign = [&](std::uint32_t code, std::string_view name) {
    if (code < 256 && name != ".notdef") result[code] = name;
  };
  const auto format = r.number(*encoding, 1);
  if (!format) return std::nullopt;
  std::size_t pos = *encoding + 1;
  if ((*format & 0x7F) == 0) {
    const auto count = r.number(pos, 1);
    if (!count) return std::nullopt;
    for (std::uint32_t g = 1; g <= *count; ++g) {
      const auto code = r.number(pos + g, 1);
      if (!code) break;
      if (g < glyphs) assign(*code, glyph_name(sids[g]));
    }
    pos += 1 + *count;
  } else if ((*format & 0x7F) == 1) {
    const auto ranges = r.number(pos, 1);
    if (!ranges) return std::nullopt;
    std::uint32_t g = 1;
    for (std::uint32_t k = 0; k < *ranges; ++k) {
      const auto first = r.number(pos + 1 + 2 * std::size_t{k}, 1);
      const auto left = r.number(pos + 2 + 2 * std::size_t{k}, 1);
      if (!first || !left) break;
      for (std::uint32_t c = *first; c <= *first + *left && g < glyphs; ++c) assign(c, glyph_name(sids[g++]));
    }
    pos += 1 + 2 * std::size_t{*ranges};
  } else {
    return std::nullopt;
  }
  if (*format & 0x80) {
    const auto supplements = r.number(pos, 1);
    for (std::uint32_t k = 0; supplements && k < *supplements; ++k) {
      const auto code = r.number(pos + 1 + 3 * std::size_t{k}, 1);
      const auto sid = r.number(pos + 2 + 3 * std::size_t{k}, 2);
      if (!code || !sid) break;
      assign(*code, glyph_name(*sid));
    }
  }
  return result;
}

}  // namespace sorvane::font
