// PDF fonts as the content-stream interpreter sees them: a font turns the
// bytes of a shown string into glyphs, each with its character code, its
// displacement and its Unicode text. Simple fonts (Type1, MMType1,
// TrueType, Type3) and composite fonts (Type0 over CIDFontType0/2) live
// behind this one interface. A font is built once per font dictionary and
// is immutable afterwards.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <qpdf/QPDFObjectHandle.hh>

namespace sorvane::font {

// A violated assumption inside the PDF engine (a missing operand, an index
// beyond an array, an object of the wrong type that the engine cannot do
// without). The PDF boundary turns it into "the PDF is malformed".
class InternalFault : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

struct Glyph {
  std::uint32_t code = 0;        // the character code read from the string
  double advance = 0.0;          // horizontal displacement w0 / 1000, in text space per unit of font size
                                 // (for Type3: the glyph width mapped through /FontMatrix)
  double vertical_advance = 0.0; // vertical displacement w1 / 1000 (vertical writing only; negative downwards)
  bool word_space = false;       // a single-byte code 32: word spacing applies to it
  std::string text;              // the glyph's Unicode text in UTF-8; may be empty or hold several characters
};

struct FontLoaderState;

class Font {
 public:
  virtual ~Font() = default;

  // Builds the font described by the font dictionary `dict` on its own (as
  // FontLoader::load does, sharing nothing); never null. A
  // dictionary that is missing or damaged in ways a reader can work around
  // still gives a usable font: anything that is not a Type 0 font reads as a
  // simple font, so a missing font decodes by StandardEncoding with
  // Helvetica's widths. A ToUnicode map, font program or embedded CMap whose
  // stream cannot be decoded counts as absent; other qpdf exceptions pass
  // through unchanged.
  [[nodiscard]] static std::shared_ptr<const Font> load(QPDFObjectHandle dict);

  // Appends to `out` one glyph per character code of the shown string
  // `bytes`, in order.
  virtual void decode(std::string_view bytes, std::vector<Glyph>& out) const = 0;

  // True for composite fonts written vertically (Identity-V and other -V CMaps).
  [[nodiscard]] virtual bool vertical() const { return false; }
};

// Loads the fonts of one document. What several font dictionaries share (a
// ToUnicode map, an embedded or predefined encoding CMap, an embedded font
// program) is decoded and parsed once per loader, by object, and all the
// CMaps of its fonts together hold at most MAX_DOCUMENT_MAPPINGS mappings.
// Keep one loader for the fonts of one document; it holds stream objects of
// that document, so it must not outlive it.
class FontLoader {
 public:
  static constexpr std::size_t MAX_DOCUMENT_MAPPINGS = std::size_t{1} << 20;

  FontLoader();
  ~FontLoader();
  FontLoader(const FontLoader&) = delete;
  FontLoader& operator=(const FontLoader&) = delete;

  // The font of the font dictionary `dict`, as Font::load describes it.
  [[nodiscard]] std::shared_ptr<const Font> load(QPDFObjectHandle dict);

 private:
  std::unique_ptr<FontLoaderState> state_;
};

}  // namespace sorvane::font
