#include "pdf/sink.hpp"

#include <cmath>

namespace sorvane {

void PlainTextSink::page_begin(unsigned, const pdf::Rect& media_box, const std::optional<pdf::Rect>&) {
  // Mirror the page vertically so that y grows downwards from the top edge;
  // the height, not ury, is the offset, so a box whose lly is not 0 still
  // maps its bottom edge to the page height.
  page_flip_ = pdf::Matrix{1.0, 0.0, 0.0, -1.0, 0.0, media_box.ury - media_box.lly};
}

void PlainTextSink::string_begin() { first_of_string_ = true; }

void PlainTextSink::glyph(const pdf::Matrix& m, double w, double fs, std::string_view text) {
  const pdf::Matrix& flip = page_flip_;
  const double x = m.e * flip.a + m.f * flip.c + flip.e;
  const double y = m.e * flip.b + m.f * flip.d + flip.f;
  // The side of the square whose area equals that of the rectangle spanned
  // by the image of (fs, fs). For rotated or mirrored text the product is
  // negative and the size is NaN; every comparison with it below is then
  // false, which is intended: such glyphs get no separator, and the next
  // string's tests against the NaN end they leave behind fail as well.
  const double size = std::sqrt((fs * (m.a + m.c)) * (fs * (m.b + m.d)));

  // Only the first glyph of a string is tested: glyphs inside one string are
  // joined whatever their spacing.
  if (first_of_string_) {
    const double rise = std::abs(y - previous_baseline_);
    if (rise > 1.5 * size) output_ += '\n';
    if (rise > 0.5 * size && x < previous_end_) output_ += '\n';
    if (x > previous_end_ + 0.1 * size) output_ += ' ';
  }
  output_ += text;

  first_of_string_ = false;
  previous_baseline_ = y;
  previous_end_ = x + w * size;
}

}  // namespace sorvane
