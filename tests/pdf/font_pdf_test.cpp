// Fonts through whole documents: predefined CJK encodings of fonts that are
// not embedded, and bitmap Type 3 fonts whose glyphs are named by number.
#include "pdf/pdf.hpp"

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "support/e2e.hpp"
#include "support/pdf_writer.hpp"

namespace sorvane {
namespace {

using test::PdfBuilder;
using test::TempDir;

// The text of a one-page document whose font /F1 is `font` (a dictionary),
// without the line feeds the first glyph of a document gets.
std::string text_with_font(const std::string& font, std::string_view content) {
  PdfBuilder builder;
  const int object = builder.add(font);
  builder.add_page(content, "/MediaBox [0 0 612 792]", {}, "/F1 " + std::to_string(object) + " 0 R");
  const TempDir dir;
  auto result = extract_pdf_text(dir.write("x.pdf", builder.build()));
  EXPECT_TRUE(result.has_value()) << result.error();
  std::string text = result.value_or("");
  text.erase(0, text.find_first_not_of('\n'));
  return text;
}

// A Type 0 font that is not embedded, under the predefined CMap `cmap`, with
// the CIDFont of the collection `ordering`; no ToUnicode map.
std::string cjk_font(std::string_view cmap, std::string_view ordering) {
  return "<< /Type /Font /Subtype /Type0 /BaseFont /Some-CJK-Font /Encoding /" + std::string(cmap) +
         " /DescendantFonts [<< /Type /Font /Subtype /CIDFontType0 /BaseFont /Some-CJK-Font"
         " /CIDSystemInfo << /Registry (Adobe) /Ordering (" +
         std::string(ordering) + ") /Supplement 0 >> /DW 1000 >>] >>";
}

TEST(FontPdf, PredefinedCjkEncodings) {
  struct Case {
    const char* cmap;
    const char* ordering;
    const char* hex;  // the shown string
    const char* text;
  };
  const Case cases[] = {
      {"90ms-RKSJ-H", "Japan1", "41424393fa967b", "ABC日本"},  // Shift-JIS
      {"90msp-RKSJ-H", "Japan1", "41424393fa967b", "ABC日本"},
      {"EUC-H", "Japan1", "414243c6fccbdc", "ABC日本"},
      {"UniJIS-UCS2-H", "Japan1", "0041004265e5", "AB日"},
      // UTF-16 with a surrogate pair (U+2000B) between two-byte codes.
      {"UniJIS-UTF16-H", "Japan1", "0041d840dc0b65e5", "A\U0002000B日"},
      {"GBK-EUC-H", "GB1", "414243d6d0cec4", "ABC中文"},
      {"GB-EUC-H", "GB1", "d6d0cec4", "中文"},
      {"UniGB-UTF16-H", "GB1", "4e2d6587", "中文"},
      {"ETen-B5-H", "CNS1", "414243a4a4a4e5", "ABC中文"},
      {"UniCNS-UCS2-H", "CNS1", "4e2d6587", "中文"},
      {"KSCms-UHC-H", "Korea1", "414243c7d1b1b9beee", "ABC한국어"},
      {"KSC-EUC-H", "Korea1", "c7d1b1b9", "한국"},
      {"UniKS-UTF16-H", "Korea1", "d55cad6d", "한국"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text_with_font(cjk_font(c.cmap, c.ordering), std::string("BT /F1 12 Tf 72 700 Td <") + c.hex + "> Tj ET"),
              c.text)
        << c.cmap;
  }
}

// The -V forms write vertically: each glyph moves the next one down the
// page, which only the first glyph of the string is tested against.
TEST(FontPdf, VerticalCjkEncodings) {
  EXPECT_EQ(text_with_font(cjk_font("90ms-RKSJ-V", "Japan1"), "BT /F1 12 Tf 72 700 Td <93fa967b> Tj ET"), "日本");
  EXPECT_EQ(text_with_font(cjk_font("UniGB-UCS2-V", "GB1"), "BT /F1 12 Tf 72 700 Td <4e2d> Tj <6587> Tj ET"),
            "中\n文");
}

// pdfTeX's bitmap fonts and dvips name their glyphs by number and carry no
// ToUnicode map; they used to give no text at all.
TEST(FontPdf, Type3FontWithNumberedGlyphs) {
  PdfBuilder builder;
  const int glyph = builder.add_stream("", "500 0 d0");
  const std::string g = " " + std::to_string(glyph) + " 0 R";
  const int font = builder.add(
      "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 500 700] /FontMatrix [0.001 0 0 0.001 0 0]"
      " /CharProcs << /a70" + g + " /a105" + g + " /a108" + g + " /a101" + g + " /a115" + g +
      " >> /Encoding << /Type /Encoding /Differences [70 /a70 101 /a101 105 /a105 108 /a108 115 /a115] >>"
      " /FirstChar 70 /LastChar 70 /Widths [500] >>");
  builder.add_page("BT /F1 12 Tf 72 700 Td (Files) Tj ET", "/MediaBox [0 0 612 792]", {},
                   "/F1 " + std::to_string(font) + " 0 R");
  const TempDir dir;
  auto result = extract_pdf_text(dir.write("x.pdf", builder.build()));
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(*result, "\n\nFiles");
}

}  // namespace
}  // namespace sorvane
