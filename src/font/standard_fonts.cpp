/*
 * Recognises a font's /BaseFont as one of the standard fonts and looks up that font's glyph
 * widths. match first normalises the name, then tries an exact binary search in STANDARD_FONTS,
 * then the sorted ALIASES table, and only when `guess` is set falls back to substring tests that
 * pick a family and a style. Both tables must stay sorted by name for their lower_bound searches,
 * which the static_asserts enforce at compile time. width searches the font's own width array,
 * which its lookup assumes is sorted by glyph name.
 */
#include "font/standard_fonts.hpp"

#include <algorithm>
#include <array>
#include <iterator>
#include <string>

namespace sorvane::font {
namespace {

using StandardFontEntry = StandardFont;

#include "font/tables/standard_fonts.inc"

// Maps another name to the exact name of a standard font, which match then resolves through find.
struct Alias {
  std::string_view name;
  std::string_view standard;
};

// Other names of the standard fonts, sorted by name. Windows producers write
// the TrueType names, with or without "PS"/"MT" and ",Style" suffixes; the
// suffixes are cut before lookup (see normalised_name), so only the bare
// family and style forms are listed.
// clang-format off
constexpr Alias ALIASES[] = {
  {"Arial", "Helvetica"},
  {"Arial-Bold", "Helvetica-Bold"},
  {"Arial-BoldItalic", "Helvetica-BoldOblique"},
  {"Arial-Italic", "Helvetica-Oblique"},
  {"Courier-BoldItalic", "Courier-BoldOblique"},
  {"Courier-Italic", "Courier-Oblique"},
  {"CourierNew", "Courier"},
  {"CourierNew-Bold", "Courier-Bold"},
  {"CourierNew-BoldItalic", "Courier-BoldOblique"},
  {"CourierNew-Italic", "Courier-Oblique"},
  {"Helvetica-BoldItalic", "Helvetica-BoldOblique"},
  {"Helvetica-Italic", "Helvetica-Oblique"},
  {"Symbol-Bold", "Symbol"},
  {"Times", "Times-Roman"},
  {"Times-Regular", "Times-Roman"},
  {"TimesNewRoman", "Times-Roman"},
  {"TimesNewRoman-Bold", "Times-Bold"},
  {"TimesNewRoman-BoldItalic", "Times-BoldItalic"},
  {"TimesNewRoman-Italic", "Times-Italic"},
};
// clang-format on

constexpr bool sorted_by_name(const auto& table) {
  return std::is_sorted(std::begin(table), std::end(table),
                        [](const auto& a, const auto& b) { return a.name < b.name; });
}
// A table entry added out of order fails compilation instead of making lower_bound silently miss
// names.
static_assert(sorted_by_name(ALIASES));
static_assert(std::is_sorted(std::begin(STANDARD_FONTS), std::end(STANDARD_FONTS),
                             [](const StandardFont& a, const StandardFont& b) { return a.name() < b.name(); }));

// `base_font` without a subset prefix ("ABCDEF+"), spaces, the "PS"/"MT"
// suffixes of Windows font names ("TimesNewRomanPS-BoldMT"), and with a
// ",Style" suffix written as "-Style" ("Arial,Bold" -> "Arial-Bold").
std::string normalised_name(std::string_view base_font) {
  // Only exactly six upper-case letters followed by '+' at index 6 count as a prefix, and
  // something must follow it: "ABCDEF+Arial" becomes "Arial", while "Abcdef+Arial" keeps its
  // prefix.
  if (base_font.size() > 7 && base_font[6] == '+' &&
      std::all_of(base_font.begin(), base_font.begin() + 6, [](char c) { return c >= 'A' && c <= 'Z'; })) {
    base_font.remove_prefix(7);
  }
  std::string name;
  name.reserve(base_font.size());
  for (const char c : base_font) {
    if (c == ' ') continue;
    // The comma becomes a dash so that "Arial,Bold" meets the ALIASES entry "Arial-Bold".
    name += c == ',' ? '-' : c;
  }
  // Removes `suffix` when it ends just before byte `at`; the size check keeps `at - suffix.size()`
  // from wrapping around.
  auto cut = [&name](std::string_view suffix, std::size_t at) {
    if (at >= suffix.size() && std::string_view(name).substr(at - suffix.size(), suffix.size()) == suffix) {
      name.erase(at - suffix.size(), suffix.size());
      return true;
    }
    return false;
  };
  // MT is cut from the end first, then PS from before the first dash: "TimesNewRomanPS-BoldMT"
  // gives "TimesNewRomanPS-Bold", then "TimesNewRoman-Bold".
  cut("MT", name.size());
  const std::size_t dash = name.find('-');
  cut("PS", dash == std::string::npos ? name.size() : dash);
  return name;
}

bool contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

}  // namespace

const StandardFont* StandardFont::find(std::string_view name) {
  const auto* it = std::lower_bound(std::begin(STANDARD_FONTS), std::end(STANDARD_FONTS), name,
                                    [](const StandardFont& f, std::string_view key) { return f.name() < key; });
  return it != std::end(STANDARD_FONTS) && it->name() == name ? &*it : nullptr;
}

const StandardFont* StandardFont::match(std::string_view base_font, bool guess) {
  const std::string name = normalised_name(base_font);
  // An exact standard name wins before any alias or guess.
  if (const auto* font = find(name)) return font;
  const auto* alias = std::lower_bound(std::begin(ALIASES), std::end(ALIASES), std::string_view(name),
                                       [](const Alias& a, std::string_view key) { return a.name < key; });
  if (alias != std::end(ALIASES) && alias->name == name) return find(alias->standard);
  if (!guess) return nullptr;
  // These substring tests are case-sensitive, and Symbol and Dingbat are tried before any style,
  // so a bold Symbol variant still gets Symbol.
  if (contains(name, "Symbol")) return find("Symbol");
  if (contains(name, "Dingbat")) return find("ZapfDingbats");
  const bool bold = contains(name, "Bold") || contains(name, "Black") || contains(name, "Heavy");
  const bool italic = contains(name, "Italic") || contains(name, "Oblique");
  // Courier is tested before the serif family: "DejaVuSansMono-Bold" gives Courier-Bold.
  if (contains(name, "Courier") || contains(name, "Mono")) {
    return find(bold ? (italic ? "Courier-BoldOblique" : "Courier-Bold") : (italic ? "Courier-Oblique" : "Courier"));
  }
  if (contains(name, "Times") || contains(name, "Roman") || contains(name, "Serif")) {
    // "Sans" vetoes the serif family: "MicrosoftSansSerif" contains "Serif" but falls through to
    // Helvetica.
    if (!contains(name, "Sans")) {
      return find(bold ? (italic ? "Times-BoldItalic" : "Times-Bold") : (italic ? "Times-Italic" : "Times-Roman"));
    }
  }
  // Every other name, including one with no family hint, gets the Helvetica face of the detected
  // style.
  return find(bold ? (italic ? "Helvetica-BoldOblique" : "Helvetica-Bold")
                   : (italic ? "Helvetica-Oblique" : "Helvetica"));
}

std::optional<double> StandardFont::width(std::string_view glyph) const {
  // Binary search over widths_[0, count_); a glyph absent from the array gives nothing, not zero.
  const GlyphWidth* end = widths_ + count_;
  const auto* it = std::lower_bound(widths_, end, glyph,
                                    [](const GlyphWidth& w, std::string_view key) { return w.name < key; });
  if (it == end || it->name != glyph) return std::nullopt;
  return it->width;
}

}  // namespace sorvane::font
