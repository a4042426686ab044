#include "font/glyph_names.hpp"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "utf8/utf8.hpp"

namespace sorvane::font {
namespace {

struct GlyphListEntry {
  std::string_view name;
  std::string_view text;  // UTF-8
};

#include "font/tables/glyph_list.inc"

// The lookups below are binary searches.
constexpr bool sorted_by_name(const auto& table) {
  return std::is_sorted(std::begin(table), std::end(table),
                        [](const auto& a, const auto& b) { return a.name < b.name; });
}
static_assert(sorted_by_name(GLYPH_LIST) && sorted_by_name(ZAPF_DINGBATS_GLYPHS));

template <std::size_t N>
const GlyphListEntry* find_entry(const GlyphListEntry (&table)[N], std::string_view name) {
  const auto* it = std::lower_bound(std::begin(table), std::end(table), name,
                                    [](const GlyphListEntry& e, std::string_view key) { return e.name < key; });
  return it != std::end(table) && it->name == name ? it : nullptr;
}

// The value of the hexadecimal digit `c`, or -1. The glyph naming rules
// ask for upper-case digits; lower-case ones are accepted too,
// since producers write uni00e9 as often as uni00E9.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Reads the hexadecimal number `digits` (at most 8 digits), or -1.
std::int64_t hex_number(std::string_view digits) {
  if (digits.empty() || digits.size() > 8) return -1;
  std::int64_t v = 0;
  for (const char c : digits) {
    const int d = hex_value(c);
    if (d < 0) return -1;
    v = v * 16 + d;
  }
  return v;
}

bool is_scalar(std::int64_t v) { return v >= 0 && v <= 0x10FFFF && (v < 0xD800 || v > 0xDFFF); }

// One component of a glyph name (no period, no underscore).
bool append_component(std::string_view c, std::string& out, bool zapf_dingbats) {
  if (c.empty()) return false;
  if (zapf_dingbats) {
    if (const auto* e = find_entry(ZAPF_DINGBATS_GLYPHS, c)) {
      out += e->text;
      return true;
    }
  }
  if (const auto* e = find_entry(GLYPH_LIST, c)) {
    out += e->text;
    return true;
  }
  // uniXXXX with one or more groups of four digits, each a non-surrogate BMP value.
  if (c.size() >= 7 && c.substr(0, 3) == "uni" && (c.size() - 3) % 4 == 0) {
    const std::size_t start = out.size();
    for (std::size_t i = 3; i < c.size(); i += 4) {
      const std::int64_t v = hex_number(c.substr(i, 4));
      if (!is_scalar(v)) {
        out.resize(start);
        return false;
      }
      utf8::append(out, static_cast<char32_t>(v));
    }
    return true;
  }
  // uXXXX to uXXXXXX.
  if (c.size() >= 5 && c.size() <= 7 && c[0] == 'u') {
    const std::int64_t v = hex_number(c.substr(1));
    if (is_scalar(v)) {
      utf8::append(out, static_cast<char32_t>(v));
      return true;
    }
  }
  return false;
}

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

bool append_glyph_name_text(std::string_view name, std::string& out, bool zapf_dingbats) {
  if (const auto dot = name.find('.'); dot != std::string_view::npos) name = name.substr(0, dot);
  bool any = false;
  while (true) {
    const auto bar = name.find('_');
    any |= append_component(name.substr(0, bar), out, zapf_dingbats);
    if (bar == std::string_view::npos) break;
    name.remove_prefix(bar + 1);
  }
  return any;
}

void expand_latin_ligatures(std::string& text, std::size_t from) {
  // U+FB00..U+FB06 are EF AC 80 .. EF AC 86 in UTF-8.
  static constexpr std::string_view LETTERS[] = {"ff", "fi", "fl", "ffi", "ffl", "st", "st"};
  std::size_t at = text.find("\xEF\xAC", from);
  if (at == std::string::npos) return;
  std::string out(text, 0, at);
  while (at < text.size()) {
    const auto third = at + 2 < text.size() ? static_cast<unsigned char>(text[at + 2]) : 0u;
    if (text.compare(at, 2, "\xEF\xAC") == 0 && third >= 0x80 && third <= 0x86) {
      out += LETTERS[third - 0x80];
      at += 3;
    } else {
      out += text[at++];
    }
  }
  text = std::move(out);
}

std::optional<std::uint8_t> numeric_glyph_name(std::string_view name, NumericNames form) {
  std::size_t letters = 0;
  while (letters < name.size() && is_letter(name[letters])) ++letters;
  std::string_view digits = name.substr(letters);
  if (form == NumericNames::decimal) {
    if (letters > 3 || digits.empty() || digits.size() > 3) return std::nullopt;
    unsigned v = 0;
    for (const char c : digits) {
      if (c < '0' || c > '9') return std::nullopt;
      v = v * 10 + static_cast<unsigned>(c - '0');
    }
    if (v > 255) return std::nullopt;
    return static_cast<std::uint8_t>(v);
  }
  // Hexadecimal: exactly two digits, after at most one letter; the letters
  // A-F count as digits where the name has no room for a prefix.
  if (name.size() == 2) digits = name;
  else if (name.size() == 3 && is_letter(name[0])) digits = name.substr(1);
  else return std::nullopt;
  const int high = hex_value(digits[0]);
  const int low = hex_value(digits[1]);
  if (high < 0 || low < 0) return std::nullopt;
  return static_cast<std::uint8_t>(high * 16 + low);
}

}  // namespace sorvane::font
