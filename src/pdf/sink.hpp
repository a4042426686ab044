// The plain-text sink: it receives the glyphs that the content-stream
// interpreter finds, page by page and string by string, and lays them out
// as text, separating strings by a space or line feeds according to where
// their first glyphs stand relative to the glyph written before. It keeps
// only its output and the position of the last written glyph; it never
// fails and never looks at the document itself.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "pdf/matrix.hpp"

namespace sorvane {

namespace pdf {

// A page rectangle in default user space: lower-left and upper-right corners.
struct Rect {
  double llx = 0.0;
  double lly = 0.0;
  double urx = 0.0;
  double ury = 0.0;
};

}  // namespace pdf

class PlainTextSink {
 public:
  // Starts page `page_number` (1-based) whose media box is `media_box`; the
  // art box is accepted for completeness and not used. Sets the page flip
  // that puts y = 0 at the top edge of the media box; writes nothing.
  void page_begin(unsigned page_number, const pdf::Rect& media_box, const std::optional<pdf::Rect>& art_box);

  // Announces that the next glyph is the first of a new shown string.
  void string_begin();

  // One glyph: `m` is its rendering matrix without the font-size factor,
  // `w` its horizontal displacement as a fraction of the font size, `fs` the
  // font size and `text` its Unicode text (UTF-8, possibly empty). Appends
  // the separator that its position calls for, if it opens a string, and
  // its text.
  void glyph(const pdf::Matrix& m, double w, double fs, std::string_view text);

  // The end of a shown string and the end of a page; neither writes anything.
  void string_end() {}
  void page_end() {}

  // The text written so far.
  [[nodiscard]] const std::string& output() const { return output_; }
  // Hands the text over, leaving the output empty.
  [[nodiscard]] std::string take_output() { return std::move(output_); }

 private:
  std::string output_;
  // Far to the right of any page, so that the first glyph of a document
  // never counts as standing after a previous one on its line.
  double previous_end_ = 100000.0;
  double previous_baseline_ = 0.0;
  bool first_of_string_ = false;
  pdf::Matrix page_flip_;
};

}  // namespace sorvane
