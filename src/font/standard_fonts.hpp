// The standard 14 fonts (ISO 32000-1 9.6.2.2): their glyph widths by glyph
// name, from Adobe's Core14 metrics, and the recognition of a font's
// /BaseFont as one of them, including subset prefixes ("ABCDEF+"), the
// names that Windows producers use (Arial, TimesNewRoman, CourierNew with
// ",Bold" style suffixes) and a family guess for other unembedded fonts.
// Constant tables; nothing here keeps state.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace sorvane::font {

struct GlyphWidth {
  std::string_view name;
  std::uint16_t width;  // in glyph space units (1/1000 of text space)
};

class StandardFont {
 public:
  // The standard font called exactly `name` ("Helvetica-Bold"), or nullptr.
  [[nodiscard]] static const StandardFont* find(std::string_view name);

  // The standard font that stands in for the font called `base_font`:
  // the font of that name or alias, else (when `guess` is set) a font of the
  // family that the name suggests, Helvetica when it suggests none. Without
  // `guess` an unrecognised name gives nullptr.
  [[nodiscard]] static const StandardFont* match(std::string_view base_font, bool guess);

  // The font's name ("Times-Roman").
  [[nodiscard]] constexpr std::string_view name() const { return name_; }

  // The width of the glyph `glyph`, or nothing when the font has no such glyph.
  [[nodiscard]] std::optional<double> width(std::string_view glyph) const;

  // True for Symbol and ZapfDingbats, whose built-in encodings are their own.
  [[nodiscard]] bool symbolic() const { return name_ == "Symbol" || name_ == "ZapfDingbats"; }

  // Public for the constant table; use find() and match() instead.
  template <std::size_t N>
  constexpr StandardFont(std::string_view name, const GlyphWidth (&widths)[N])
      : name_(name), widths_(widths), count_(N) {}

 private:
  std::string_view name_;
  const GlyphWidth* widths_;
  std::size_t count_;
};

}  // namespace sorvane::font
