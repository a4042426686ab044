// The plain-text sink's layout rule, fed with glyph events directly.
#include "pdf/sink.hpp"

#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace sorvane {
namespace {

using pdf::Matrix;
using pdf::Rect;

constexpr Rect LETTER{0.0, 0.0, 612.0, 792.0};

// Shows `text` as one string whose glyphs are each half the font size wide,
// starting at (x, f) in page space, upright and scaled by `scale`.
void show(PlainTextSink& sink, double x, double f, std::string_view text, double fs = 12.0, double scale = 1.0) {
  sink.string_begin();
  for (const char ch : text) {
    sink.glyph(Matrix{scale, 0.0, 0.0, scale, x, f}, 0.5, fs, std::string(1, ch));
    x += 0.5 * fs * scale;
  }
  sink.string_end();
}

TEST(PlainTextSink, FirstGlyphOfDocumentGetsTwoLineFeeds) {
  PlainTextSink sink;
  sink.page_begin(1, LETTER, std::nullopt);
  show(sink, 100.0, 700.0, "ab");
  EXPECT_EQ(sink.output(), "\n\nab");
}

// "ab" ends at x = 112 on the baseline y = 700 (size 12: thresholds 18, 6, 1.2).
TEST(PlainTextSink, SeparatorsFromTheSecondStringsPosition) {
  struct Case {
    const char* what;
    double x;
    double f;
    const char* expected;
  };
  const Case cases[] = {
      {"same baseline, gap 1.5", 113.5, 700.0, "ab cd"},
      {"same baseline, gap 1.0", 113.0, 700.0, "abcd"},
      {"same baseline, overlapping", 110.0, 700.0, "abcd"},
      {"14 lower, to the left", 100.0, 686.0, "ab\ncd"},
      {"20 lower, to the left", 100.0, 680.0, "ab\n\ncd"},
      {"14 lower, to the right", 114.0, 686.0, "ab cd"},
      {"20 lower, to the right", 114.0, 680.0, "ab\n cd"},
      {"4 higher, 2 to the right", 114.0, 704.0, "ab cd"},
      {"4 higher, to the left", 100.0, 704.0, "abcd"},
      {"7 higher, to the left", 100.0, 707.0, "ab\ncd"},
  };
  for (const Case& c : cases) {
    PlainTextSink sink;
    sink.page_begin(1, LETTER, std::nullopt);
    show(sink, 100.0, 700.0, "ab");
    show(sink, c.x, c.f, "cd");
    EXPECT_EQ(sink.output(), std::string("\n\n") + c.expected) << c.what;
  }
}

TEST(PlainTextSink, OnlyTheFirstGlyphOfAStringIsTested) {
  PlainTextSink sink;
  sink.page_begin(1, LETTER, std::nullopt);
  sink.string_begin();
  sink.glyph(Matrix{1, 0, 0, 1, 100, 700}, 0.5, 12, "a");
  sink.glyph(Matrix{1, 0, 0, 1, 300, 700}, 0.5, 12, "b");
  sink.glyph(Matrix{1, 0, 0, 1, 50, 400}, 0.5, 12, "c");
  sink.string_end();
  EXPECT_EQ(sink.output(), "\n\nabc");
}

TEST(PlainTextSink, SizeComesFromTheRenderingMatrix) {
  // Font size 6 drawn at twice the scale is size 12: a gap of 1.0 stays
  // below the 1.2 threshold, and "ab" ends at 100 + 2 · 0.5 · 12.
  PlainTextSink sink;
  sink.page_begin(1, LETTER, std::nullopt);
  show(sink, 100.0, 700.0, "ab", 6.0, 2.0);
  show(sink, 113.0, 700.0, "cd", 6.0, 2.0);
  show(sink, 137.5, 700.0, "ef", 6.0, 2.0);
  EXPECT_EQ(sink.output(), "\n\nabcd ef");
}

TEST(PlainTextSink, RotatedTextHasNaNSizeAndNoSeparators) {
  PlainTextSink sink;
  sink.page_begin(1, LETTER, std::nullopt);
  // Rotated by 90 degrees: (fs·(a + c)) · (fs·(b + d)) = −144, so the size
  // is NaN and even the document's first glyph gets no line feed.
  const auto rotated = [&](double e, double f, std::string_view text) {
    sink.string_begin();
    for (const char ch : text) sink.glyph(Matrix{0, 1, -1, 0, e, f}, 0.5, 12, std::string(1, ch));
    sink.string_end();
  };
  rotated(300, 400, "ab");
  rotated(100, 100, "cd");
  EXPECT_EQ(sink.output(), "abcd");
  // The next upright string: its tests against the NaN end fail, so far
  // below and to the left it gets only the first line feed.
  show(sink, 50.0, 50.0, "ef");
  EXPECT_EQ(sink.output(), "abcd\nef");
  // Once an upright glyph was written, the end is a number again.
  show(sink, 200.0, 50.0, "gh");
  EXPECT_EQ(sink.output(), "abcd\nef gh");
}

TEST(PlainTextSink, PageFlipUsesTheMediaBoxHeightAndStateCarriesOver) {
  PlainTextSink sink;
  sink.page_begin(1, LETTER, std::nullopt);
  show(sink, 100.0, 700.0, "ab");
  // A box raised by 100 and 792 high: f = 700 becomes y = 792 − 700 = 92,
  // the baseline of "ab" (counting from ury would give 192 and a line
  // feed). The page's first string continues the previous page's line.
  sink.page_begin(2, Rect{0.0, 100.0, 612.0, 892.0}, Rect{0.0, 100.0, 612.0, 892.0});
  show(sink, 112.0, 700.0, "cd");
  EXPECT_EQ(sink.output(), "\n\nabcd");
}

TEST(PlainTextSink, EmptyGlyphTextStillMovesThePosition) {
  PlainTextSink sink;
  sink.page_begin(1, LETTER, std::nullopt);
  show(sink, 100.0, 700.0, "ab");
  sink.string_begin();
  sink.glyph(Matrix{1, 0, 0, 1, 200, 700}, 0.5, 12, "");
  sink.string_end();
  show(sink, 206.0, 700.0, "cd");
  EXPECT_EQ(sink.output(), "\n\nab cd");
}

}  // namespace
}  // namespace sorvane
