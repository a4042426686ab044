#include "font/font.hpp"

namespace sorvane::font {
namespace {

// Placeholder until the font layer lands: every byte is a glyph of width
// 0.5 whose text is the byte itself when it is printable ASCII.
class PlaceholderFont final : public Font {
 public:
  void decode(std::string_view bytes, std::vector<Glyph>& out) const override {
    for (const char ch : bytes) {
      const auto c = static_cast<unsigned char>(ch);
      Glyph g;
      g.code = c;
      g.advance = 0.5;
      g.word_space = c == 32;
      if (c >= 32 && c < 127) g.text.assign(1, ch);
      out.push_back(std::move(g));
    }
  }
};

}  // namespace

std::shared_ptr<const Font> Font::load(QPDFObjectHandle) { return std::make_shared<PlaceholderFont>(); }

}  // namespace sorvane::font
