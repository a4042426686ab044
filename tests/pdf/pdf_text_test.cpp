// extract_pdf_text on documents built in code: the interpreter's text and
// graphics state as the layout shows it, and the failure reasons. The test
// font's glyphs are each half the font size wide, so at size 12 a string
// "ab" drawn at x = 100 ends at x = 112.
#include "pdf/pdf.hpp"

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

#include "support/e2e.hpp"
#include "support/pdf_writer.hpp"

namespace sorvane {
namespace {

using test::PdfBuilder;
using test::PdfEncryption;
using test::TempDir;

std::expected<std::string, std::string> extract_bytes(std::string_view bytes) {
  const TempDir dir;
  return extract_pdf_text(dir.write("x.pdf", bytes));
}

std::string text_of(std::string_view bytes) {
  auto result = extract_bytes(bytes);
  EXPECT_TRUE(result.has_value()) << result.error();
  return result.value_or("");
}

std::string reason_of(std::string_view bytes) {
  auto result = extract_bytes(bytes);
  EXPECT_FALSE(result.has_value()) << *result;
  return result.has_value() ? "" : result.error();
}

constexpr std::string_view MALFORMED = "the PDF is malformed";

TEST(PdfText, TextAndGraphicsState) {
  struct Case {
    const char* what;
    const char* content;
    const char* expected;
  };
  const Case cases[] = {
      {"one string", "BT /F1 12 Tf 100 700 Td (ab) Tj ET", "\n\nab"},
      {"strings continue where the previous one ended", "BT /F1 12 Tf 100 700 Td (ab) Tj (cd) Tj ET", "\n\nabcd"},
      {"Td to the next line", "BT /F1 12 Tf 100 700 Td (ab) Tj 0 -14 Td (cd) Tj ET", "\n\nab\ncd"},
      {"two lines down", "BT /F1 12 Tf 100 700 Td (ab) Tj 0 -20 Td (cd) Tj ET", "\n\nab\n\ncd"},
      {"TL and T*", "BT /F1 12 Tf 14 TL 100 700 Td (ab) Tj T* (cd) Tj ET", "\n\nab\ncd"},
      {"TD sets the leading", "BT /F1 12 Tf 100 700 Td (ab) Tj 0 -14 TD (cd) Tj T* (ef) Tj ET", "\n\nab\ncd\nef"},
      {"' moves to the next line", "BT /F1 12 Tf 14 TL 100 700 Td (ab) Tj (cd) ' ET", "\n\nab\ncd"},
      {"\" sets the spacing and moves to the next line",
       "BT /F1 12 Tf 14 TL 100 700 Td (ab) Tj 0 2 (cd) \" (ef) Tj ET", "\n\nab\ncd ef"},
      {"Tm replaces the text matrix", "BT /F1 12 Tf 100 700 Td (ab) Tj 1 0 0 1 113.5 700 Tm (cd) Tj ET",
       "\n\nab cd"},
      {"BT resets the text matrix", "BT /F1 12 Tf 100 700 Td (ab) Tj ET BT 112 700 Td (cd) Tj ET", "\n\nabcd"},
      {"TJ kerning keeps a word together", "BT /F1 12 Tf 100 700 Td [(ab) -50 (cd)] TJ ET", "\n\nabcd"},
      {"TJ word gap separates", "BT /F1 12 Tf 100 700 Td [(ab) -250 (cd)] TJ ET", "\n\nab cd"},
      {"TJ positive adjustment moves left", "BT /F1 12 Tf 100 700 Td [(ab) 500 (cd)] TJ ET", "\n\nabcd"},
      {"character spacing moves the next string", "BT /F1 12 Tf 2 Tc 100 700 Td (ab) Tj (cd) Tj ET",
       "\n\nab cd"},
      {"word spacing applies to the space", "BT /F1 12 Tf 3 Tw 100 700 Td (a ) Tj (b) Tj ET", "\n\na  b"},
      {"Tz 50 narrows", "BT /F1 12 Tf 50 Tz 100 700 Td (ab) Tj 1 0 Td (cd) Tj ET", "\n\nabcd"},
      {"Tz 200 widens", "BT /F1 12 Tf 200 Tz 100 700 Td (ab) Tj (cd) Tj ET", "\n\nab cd"},
      {"Ts raises by 20", "BT /F1 12 Tf 100 700 Td (ab) Tj 20 Ts (cd) Tj ET", "\n\nab\ncd"},
      {"Ts raises by 10", "BT /F1 12 Tf 100 700 Td (ab) Tj 10 Ts (cd) Tj ET", "\n\nabcd"},
      {"cm scales the size", "2 0 0 2 0 0 cm BT /F1 6 Tf 50 350 Td (ab) Tj 0.5 0 Td (cd) Tj ET", "\n\nabcd"},
      {"Q restores the CTM", "q 1 0 0 1 0 -300 cm Q BT /F1 12 Tf 100 700 Td (ab) Tj ET q 1 0 0 1 12 0 cm BT 100 700 Td "
                             "(cd) Tj ET Q",
       "\n\nabcd"},
      {"Q restores the text state", "BT /F1 12 Tf 100 700 Td q 20 Ts 5 Tc Q (ab) Tj (cd) Tj ET", "\n\nabcd"},
      {"unbalanced Q is ignored", "Q Q BT /F1 12 Tf 100 700 Td (ab) Tj ET", "\n\nab"},
      {"rotated text gets no separators", "BT /F1 12 Tf 0 1 -1 0 300 400 Tm (ab) Tj 1 0 0 1 100 700 Tm (cd) Tj ET",
       "ab\ncd"},
      {"stream order, not reading order", "BT /F1 12 Tf 100 600 Td (low) Tj 0 100 Td (up) Tj ET", "\n\nlow\n\nup"},
      {"invisible text counts", "BT /F1 12 Tf 3 Tr 100 700 Td (ab) Tj ET", "\n\nab"},
      {"inline images are passed over",
       "BI /W 2 /H 1 /BPC 8 /CS /G ID \x01\x02 EI BT /F1 12 Tf 100 700 Td (ab) Tj ET", "\n\nab"},
      {"other operators are passed over", "0 0 m 10 10 l S 1 0 0 rg /GS1 gs BT /F1 12 Tf 100 700 Td (ab) Tj ET",
       "\n\nab"},
      {"a missing XObject paints nothing", "/Nothing Do BT /F1 12 Tf 100 700 Td (ab) Tj ET", "\n\nab"},
      {"property dictionaries are passed over",
       "/Span << /ActualText (x) /K [1 << /A 2 >>] >> BDC BT /F1 12 Tf 100 700 Td (ab) Tj ET EMC", "\n\nab"},
      {"comments are passed over", "BT /F1 12 Tf % (zz) Tj\n100 700 Td (ab) Tj ET", "\n\nab"},
      {"hex strings and escapes", "BT /F1 12 Tf 100 700 Td <6162> Tj (\\143\\(d) Tj ET", "\n\nabc(d"},
      {"inline image data holding EI", "BI /W 5 /H 1 /BPC 8 /CS /G ID xEIy\x01 EI BT /F1 12 Tf 100 700 Td (ab) Tj ET",
       "\n\nab"},
      {"integers beyond 64 bits", "BT /F1 12 Tf 100 700 Td (ab) Tj 1 0 0 1 100000000000000000000 700 Tm (cd) Tj ET",
       "\n\nab cd"},
  };
  for (const Case& c : cases) EXPECT_EQ(text_of(test::single_page_pdf(c.content)), c.expected) << c.what;
}

// The glyph size comes from the whole rendering matrix (Th, 0, 0, 1, 0,
// Trise) × Tm × CTM. Each second string starts 1.0 after the end of "ab"
// as the size puts it: joined only when the size is right, since a size
// taken from the font size alone moves that end and the 0.1·s threshold.
TEST(PdfText, SizeFollowsTheRenderingMatrix) {
  struct Case {
    const char* what;
    const char* content;
    const char* expected;
  };
  const Case cases[] = {
      // Size 6 drawn at twice the scale is 12: "ab" ends at 100 + 6 + 6 = 112.
      {"cm doubles the size", "2 0 0 2 0 0 cm BT /F1 6 Tf 50 350 Td (ab) Tj 1 0 0 1 56.5 350 Tm (cd) Tj ET",
       "\n\nabcd"},
      {"cm doubles the size, gap 1.5", "2 0 0 2 0 0 cm BT /F1 6 Tf 50 350 Td (ab) Tj 1 0 0 1 56.75 350 Tm (cd) Tj ET",
       "\n\nab cd"},
      // Tz 50 at size 12: the size is √(6 · 12) ≈ 8.49, so "ab" (advancing
      // 3 per glyph) ends at 103 + 4.24 and a string at 109 stands clear.
      {"Tz 50 shrinks the size", "BT /F1 12 Tf 50 Tz 100 700 Td (ab) Tj 1 0 0 1 109 700 Tm (cd) Tj ET",
       "\n\nab cd"},
      {"Tz 50, close behind", "BT /F1 12 Tf 50 Tz 100 700 Td (ab) Tj 1 0 0 1 108 700 Tm (cd) Tj ET", "\n\nabcd"},
      // Rotated by 90 degrees through the CTM: the size is NaN, so even the
      // document's first glyph gets no line feed.
      {"cm rotates", "0 1 -1 0 612 0 cm BT /F1 12 Tf 100 100 Td (ab) Tj ET", "ab"},
  };
  for (const Case& c : cases) EXPECT_EQ(text_of(test::single_page_pdf(c.content)), c.expected) << c.what;
}

TEST(PdfText, VerticalWritingAdvancesAndAdjustsDownwards) {
  // An Identity-V font whose glyphs are 1000 units wide and, by the default
  // /DW2, advance 1000 units down. "a" at f = 700 ends at x = 112; a TJ
  // number moves the next glyph down the page (ISO 32000-1 §9.4.3), so
  // with 1000 "b" stands 24 lower and gets two line feeds, with 0 only 12
  // lower and one.
  PdfBuilder builder;
  const int to_unicode = builder.add_stream(
      "", "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /T def 1 begincodespacerange "
          "<0000> <FFFF> endcodespacerange 1 beginbfrange <0041> <005A> <0061> endbfrange endcmap CMapName "
          "currentdict /CMap defineresource pop end end");
  const int cid_font = builder.add(
      "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /V /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) "
      "/Supplement 0 >> /DW 1000 >>");
  const std::string font = "/V << /Type /Font /Subtype /Type0 /BaseFont /V /Encoding /Identity-V /DescendantFonts [" +
                           std::to_string(cid_font) + " 0 R] /ToUnicode " + std::to_string(to_unicode) + " 0 R >>";
  builder.add_page("BT /V 12 Tf 100 700 Td [<0041> 1000 <0042>] TJ ET", "/MediaBox [0 0 612 792]", "", font);
  builder.add_page("BT /V 12 Tf 100 700 Td [<0041> 0 <0042>] TJ ET", "/MediaBox [0 0 612 792]", "", font);
  EXPECT_EQ(text_of(builder.build()), "\n\na\n\nb\n\na\nb");
}

TEST(PdfText, DeeplyNestedSavesStillPairWithTheirRestores) {
  std::string content;
  for (int i = 0; i < 5000; ++i) content += "q ";
  content += "2 0 0 2 0 -500 cm ";
  for (int i = 0; i < 5000; ++i) content += "Q ";
  content += "BT /F1 12 Tf 100 700 Td (ab) Tj ET q 1 0 0 1 12 0 cm BT 100 700 Td (cd) Tj ET Q";
  EXPECT_EQ(text_of(test::single_page_pdf(content)), "\n\nabcd");
}

TEST(PdfText, StateCarriesFromPageToPageAndMediaBoxIsInherited) {
  PdfBuilder builder;
  builder.set_tree_entries("/MediaBox [0 0 612 792]");
  builder.add_page("BT /F1 12 Tf 100 700 Td (ab) Tj ET", "");
  // Raised by 100, same height: y is the height less f, so f = 700 is on
  // the baseline of the first page's f = 700 and the line continues.
  builder.add_page("BT /F1 12 Tf 112 700 Td (cd) Tj ET", "/MediaBox [0 100 612 892]");
  builder.add_page("BT /F1 12 Tf 100 400 Td (ef) Tj ET", "");
  EXPECT_EQ(text_of(builder.build()), "\n\nabcd\n\nef");
}

TEST(PdfText, DirectFontDictionariesOfTheSameNameStayApart) {
  // Both pages name a direct font /F2: 1000 units wide on the first page,
  // 500 on the second. Each "cd" starts 1.5 after its "ab" ends, so a space
  // separates them only when each page measures "ab" with its own font.
  const auto font = [](int width) {
    std::string widths;
    for (int code = 32; code <= 126; ++code) widths += " " + std::to_string(width);
    return "/F2 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding /FirstChar 32 "
           "/LastChar 126 /Widths [" + widths + "] >>";
  };
  PdfBuilder builder;
  builder.add_page("BT /F2 12 Tf 100 700 Td (ab) Tj 1 0 0 1 125.5 700 Tm (cd) Tj ET", "/MediaBox [0 0 612 792]", "",
                   font(1000));
  builder.add_page("BT /F2 12 Tf 100 400 Td (ab) Tj 1 0 0 1 113.5 400 Tm (cd) Tj ET", "/MediaBox [0 0 612 792]", "",
                   font(500));
  EXPECT_EQ(text_of(builder.build()), "\n\nab cd\n\nab cd");
}

TEST(PdfText, FormXObjects) {
  // The form shows "ab" at (40, 640) in its space, moved by its /Matrix and
  // the page's cm to (100, 700), with a font named only in its own
  // resources; the page then continues at x = 112 with its own font.
  PdfBuilder builder;
  const int form = builder.add_stream(
      "/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Matrix [1 0 0 1 10 10] /Resources << /Font << /G 3 0 R >> >>",
      "BT /G 12 Tf 40 640 Td (ab) Tj ET");
  builder.add_page("q 1 0 0 1 50 50 cm /X1 Do Q BT /F1 12 Tf 112 700 Td (cd) Tj ET", "/MediaBox [0 0 612 792]",
                   "/XObject << /X1 " + std::to_string(form) + " 0 R >>");
  EXPECT_EQ(text_of(builder.build()), "\n\nabcd");
}

TEST(PdfText, FormWithoutResourcesUsesThoseOfItsPage) {
  // ISO 32000-1 §7.8.3: a form that omits /Resources looks its names up in
  // the resources of the page it is painted on, even when it is painted by
  // another form. Here the inner form names /Y, which only the page has.
  PdfBuilder builder;
  const int leaf = builder.add_stream("/Subtype /Form /BBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >>",
                                      "BT /F1 12 Tf 100 700 Td (ab) Tj ET");
  const int inner = builder.add_stream("/Subtype /Form /BBox [0 0 612 792]", "/Y Do");
  const int outer = builder.add_stream(
      "/Subtype /Form /BBox [0 0 612 792] /Resources << /XObject << /I " + std::to_string(inner) + " 0 R >> >>",
      "/I Do");
  builder.add_page("/X Do BT /F1 12 Tf 112 700 Td (cd) Tj ET", "/MediaBox [0 0 612 792]",
                   "/XObject << /X " + std::to_string(outer) + " 0 R /Y " + std::to_string(leaf) + " 0 R >>");
  EXPECT_EQ(text_of(builder.build()), "\n\nabcd");
}

TEST(PdfText, EachPageStartsWithTheInitialGraphicsState) {
  // The first page leaves a scaled CTM and raised text unrestored; the
  // second page's text is measured afresh.
  PdfBuilder builder;
  builder.add_page("q 2 0 0 2 0 -720 cm BT /F1 12 Tf 10 Ts 50 700 Td (ab) Tj ET");
  builder.add_page("BT /F1 12 Tf 124 700 Td (cd) Tj ET");
  EXPECT_EQ(text_of(builder.build()), "\n\nabcd");
}

TEST(PdfText, FormsPaintingThemselvesArePaintedOnce) {
  // X1 paints itself and X2, which paints X1 again.
  PdfBuilder builder;
  const int x1 = 4;
  const int x2 = 5;
  ASSERT_EQ(builder.add_stream("/Subtype /Form /BBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> /XObject << "
                               "/X1 4 0 R /X2 5 0 R >> >>",
                               "BT /F1 12 Tf 100 700 Td (ab) Tj ET /X1 Do /X2 Do"),
            x1);
  ASSERT_EQ(builder.add_stream("/Subtype /Form /BBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> /XObject << "
                               "/X1 4 0 R >> >>",
                               "BT /F1 12 Tf 112 700 Td (cd) Tj ET /X1 Do"),
            x2);
  builder.add_page("/X1 Do", "/MediaBox [0 0 612 792]", "/XObject << /X1 4 0 R >>");
  EXPECT_EQ(text_of(builder.build()), "\n\nabcd");
}

TEST(PdfText, ManyNestedFormsEndInReasonableTime) {
  // 40 forms, each painting the next one twice: 2^40 paintings unbounded.
  PdfBuilder builder;
  const int first = 4;
  const int count = 40;
  for (int i = 0; i < count; ++i) {
    const int next = first + i + 1;
    const std::string body = i + 1 < count ? "/N Do /N Do" : "BT /F1 12 Tf 100 700 Td (x) Tj ET";
    builder.add_stream("/Subtype /Form /BBox [0 0 1 1] /Resources << /Font << /F1 3 0 R >> /XObject << /N " +
                           std::to_string(next) + " 0 R >> >>",
                       body);
  }
  builder.add_page("/X Do", "/MediaBox [0 0 612 792]", "/XObject << /X " + std::to_string(first) + " 0 R >>");
  const auto result = extract_bytes(builder.build());
  ASSERT_TRUE(result.has_value()) << result.error();
}

TEST(PdfText, PagesWithoutAMediaBoxAreMalformed) {
  struct Case {
    const char* what;
    const char* page_entries;
  };
  const Case cases[] = {
      {"media box of three numbers", "/MediaBox [0 0 612]"},
      {"media box holding a name", "/MediaBox [0 0 612 /A]"},
      {"no media box anywhere", ""},
  };
  for (const Case& c : cases) {
    PdfBuilder builder;
    builder.add_page("BT /F1 12 Tf 100 700 Td (ab) Tj ET", c.page_entries);
    EXPECT_EQ(reason_of(builder.build()), MALFORMED) << c.what;
  }
}

TEST(PdfText, OperatorsTakeTheirOperandsFromTheEndOfTheStack) {
  // Page 1 shows "one"; page 2's content holds the case, then shows "two"
  // 300 units lower. An operator finds its operands at the end of the
  // stack; one whose operands are missing or of the wrong kind is passed
  // over with them, and so is a wrong element of a TJ array.
  struct Case {
    const char* what;
    const char* content;
    const char* expected;
  };
  const Case cases[] = {
      {"an operand before BT", "0 BT /F1 12 Tf 100 400 Td (two) Tj ET", "\n\none\n\ntwo"},
      {"a name too many before Tf", "BT /F1 /F1 12 Tf 100 400 Td (two) Tj ET", "\n\none\n\ntwo"},
      {"null inside TJ", "BT /F1 12 Tf 100 400 Td [(two) null] TJ ET", "\n\none\n\ntwo"},
      {"a number too many before Td", "BT /F1 12 Tf 1 100 400 Td (two) Tj ET", "\n\none\n\ntwo"},
      {"other wrong elements inside TJ", "BT /F1 12 Tf 100 400 Td [(t) /X [1] << >> -0 (wo)] TJ ET",
       "\n\none\n\ntwo"},
      {"Td with a string is passed over", "BT /F1 12 Tf 100 400 Td (x) 50 Td (two) Tj ET", "\n\none\n\ntwo"},
      {"cm with five numbers is passed over", "1 0 0 2 0 cm BT /F1 12 Tf 100 400 Td (two) Tj ET",
       "\n\none\n\ntwo"},
      {"Tf without its size is passed over", "BT /F1 12 Tf /F1 Tf 100 400 Td (two) Tj ET", "\n\none\n\ntwo"},
      {"Tm with five numbers is passed over", "BT /F1 12 Tf 1 0 0 1 0 Tm 100 400 Td (two) Tj ET",
       "\n\none\n\ntwo"},
      {"Tj with a number, a dictionary or nothing shows nothing",
       "BT /F1 12 Tf 100 400 Td 5 Tj << /A (x) >> Tj Tj (two) Tj ET", "\n\none\n\ntwo"},
      {"TJ with a string instead of an array shows nothing", "BT /F1 12 Tf 100 400 Td (x) TJ (two) Tj ET",
       "\n\none\n\ntwo"},
      {"\" takes the last three", "BT /F1 12 Tf 14 TL 100 414 Td (x) 0 0 (two) \" ET", "\n\none\n\ntwo"},
      {"Do with a string paints nothing", "(X) Do BT /F1 12 Tf 100 400 Td (two) Tj ET", "\n\none\n\ntwo"},
  };
  for (const Case& c : cases) {
    PdfBuilder builder;
    builder.add_page("BT /F1 12 Tf 100 700 Td (one) Tj ET");
    builder.add_page(c.content);
    EXPECT_EQ(text_of(builder.build()), c.expected) << c.what;
  }
}

TEST(PdfText, APaintedFormLeavesTheStateAsItFoundIt) {
  // The page shows "ab", paints a form, and shows "cd" where "ab" ended:
  // joined only when the form leaves the graphics state (CTM, text state,
  // font) and the text matrix as they were.
  struct Case {
    const char* what;
    const char* form;
  };
  const Case cases[] = {
      {"the CTM", "2 0 0 2 0 0 cm"},
      {"the character spacing", "40 Tc"},
      {"the text rise", "30 Ts"},
      {"the font size", "/F1 40 Tf"},
      {"the horizontal scaling", "400 Tz"},
      {"the text matrix", "BT 1 0 0 1 300 300 Tm ET"},
      {"the text matrix, set by Td", "BT 0 -300 Td ET"},
  };
  for (const Case& c : cases) {
    PdfBuilder builder;
    const int form = builder.add_stream(
        "/Subtype /Form /BBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >>", c.form);
    builder.add_page("BT /F1 12 Tf 100 700 Td (ab) Tj /X Do (cd) Tj ET", "/MediaBox [0 0 612 792]",
                     "/XObject << /X " + std::to_string(form) + " 0 R >>");
    EXPECT_EQ(text_of(builder.build()), "\n\nabcd") << c.what;
  }
}

TEST(PdfText, WordSpacingAppliesToTheSingleByteSpaceOnly) {
  // 5 Tw: "ab" holds no space, so "cd" starts where it ends; in "a b" only
  // the space is widened.
  EXPECT_EQ(text_of(test::single_page_pdf("BT /F1 12 Tf 5 Tw 100 700 Td (ab) Tj (cd) Tj ET")), "\n\nabcd");
  EXPECT_EQ(text_of(test::single_page_pdf("BT /F1 12 Tf 5 Tw 100 700 Td (a b) Tj 1 0 0 1 123 700 Tm (cd) Tj ET")),
            "\n\na bcd");
  // A two-byte code 32 of a composite font is no space: "cd" follows
  // directly. The font's glyphs are 1000 units wide.
  PdfBuilder builder;
  const int to_unicode = builder.add_stream(
      "", "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /T def 1 begincodespacerange "
          "<0000> <FFFF> endcodespacerange 1 beginbfrange <0020> <007E> <0020> endbfrange endcmap CMapName "
          "currentdict /CMap defineresource pop end end");
  const int cid_font = builder.add(
      "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /H /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) "
      "/Supplement 0 >> /DW 1000 >>");
  const std::string font = "/H << /Type /Font /Subtype /Type0 /BaseFont /H /Encoding /Identity-H /DescendantFonts [" +
                           std::to_string(cid_font) + " 0 R] /ToUnicode " + std::to_string(to_unicode) + " 0 R >>";
  builder.add_page("BT /H 12 Tf 5 Tw 100 700 Td <00610020> Tj 1 0 0 1 124 700 Tm <0063> Tj ET",
                   "/MediaBox [0 0 612 792]", "", font);
  EXPECT_EQ(text_of(builder.build()), "\n\na c");
}

TEST(PdfText, AFormWithoutResourcesUsesThoseOfTheFormThatPaintsIt) {
  // Form A names the font /G in its resources and paints form B, which has
  // none and shows "ab" in /G; the page knows no /G. B also paints /Y,
  // which only the page has.
  PdfBuilder builder;
  const int leaf = builder.add_stream("/Subtype /Form /BBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >>",
                                      "BT /F1 12 Tf 112 700 Td (cd) Tj ET");
  const int inner = builder.add_stream("/Subtype /Form /BBox [0 0 612 792]", "BT /G 12 Tf 100 700 Td (ab) Tj ET /Y Do");
  // /G reads codes 97 and 98 as x and y, which a missing font would not.
  std::string widths;
  for (int code = 32; code <= 126; ++code) widths += " 500";
  const int font = builder.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding << /Differences "
                               "[97 /x /y] >> /FirstChar 32 /LastChar 126 /Widths [" + widths + "] >>");
  const int outer = builder.add_stream("/Subtype /Form /BBox [0 0 612 792] /Resources << /Font << /G " +
                                       std::to_string(font) + " 0 R >> "
                                       "/XObject << /B " + std::to_string(inner) + " 0 R >> >>",
                                       "/B Do");
  builder.add_page("/A Do BT /F1 12 Tf 124 700 Td (ef) Tj ET", "/MediaBox [0 0 612 792]",
                   "/XObject << /A " + std::to_string(outer) + " 0 R /Y " + std::to_string(leaf) + " 0 R >>");
  EXPECT_EQ(text_of(builder.build()), "\n\nxycdef");
}

TEST(PdfText, AContentArrayIsOneStreamWhoseDivisionsEndTokens) {
  // The operands of Td are split between two streams, and so are the
  // operators of a q ... Q pair; "Q" ends one stream and "q" begins the
  // next without white space between them, which still reads as two
  // operators (ISO 32000-1 §7.8.2 divides streams between tokens). Joined
  // into "Qq" or "112700", "cd" would land far from "ab".
  std::string widths;
  for (int code = 32; code <= 126; ++code) widths += " 500";
  const std::vector<std::string> bodies = {
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 7 0 R >> >> "
      "/Contents [4 0 R 99 0 R 5 0 R 6 0 R] >>",
      test::stream_body("", "BT /F1 12 Tf 100 700 Td (ab) Tj ET q 2 0 0 2 0 0 cm Q"),
      test::stream_body("", "q BT /F1 12 Tf 112"), test::stream_body("", "700 Td (cd) Tj ET Q"),
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding /FirstChar 32 /LastChar 126 "
      "/Widths [" + widths + "] >>"};
  EXPECT_EQ(text_of(test::assemble_pdf(bodies, "/Root 1 0 R")), "\n\nabcd");
}

// A Flate stream holding `before`, then `filler`, then a block that no
// inflater accepts.
std::string damaged_flate(std::string_view before, std::string_view filler) {
  std::string data = std::string(before) + std::string(filler);
  std::string out(data.size() + 1024, '\0');
  z_stream zs{};
  deflateInit(&zs, Z_BEST_COMPRESSION);
  zs.next_in = reinterpret_cast<Bytef*>(data.data());
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  deflate(&zs, Z_SYNC_FLUSH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  // A final block of the reserved type 3.
  return out + "\x07\x00\x00\x00";
}

TEST(PdfText, ADamagedStreamKeepsWhatDecodedBeforeTheDamage) {
  // Pseudo-random digits in a comment keep the damage well behind the text.
  std::string filler = "%";
  unsigned seed = 1;
  for (int i = 0; i < 8000; ++i) {
    seed = seed * 1103515245 + 12345;
    filler += static_cast<char>('0' + (seed >> 16) % 10);
  }
  filler += "\nBT /F1 12 Tf 100 600 Td (lost) Tj ET";
  const std::vector<std::string> bodies = {
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 2 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>",
      test::stream_body("/Filter /FlateDecode", damaged_flate("BT /F1 12 Tf 100 700 Td (kept) Tj ET\n", filler)),
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> >> /Contents 7 0 R >>",
      test::stream_body("/Filter /FlateDecode", "not deflate data at all")};
  EXPECT_EQ(text_of(test::assemble_pdf(bodies, "/Root 1 0 R")), "\n\nkept");
}

TEST(PdfText, HeaderSearch) {
  const std::string pdf = test::single_page_pdf("BT /F1 12 Tf 100 700 Td (ab) Tj ET");
  EXPECT_EQ(text_of(std::string(100, 'j') + pdf), "\n\nab");
  EXPECT_EQ(text_of(std::string(1000, '\n') + pdf), "\n\nab");
  EXPECT_EQ(text_of(std::string(1030, ' ') + pdf), "\n\nab") << "beyond the first KiB";
  EXPECT_EQ(text_of("%PDF-x\n" + std::string(5000, 'j') + pdf), "\n\nab") << "after a false start";

  const std::string invalid = "the PDF could not be read: PDF error: couldn't parse input: invalid file header";
  EXPECT_EQ(reason_of("just some text\n"), invalid);
  EXPECT_EQ(reason_of(""), invalid);
  EXPECT_EQ(reason_of("%PDF-\n" + pdf.substr(9)), invalid) << "no version";
}

TEST(PdfText, UnreadableFile) {
  const TempDir dir;
  EXPECT_EQ(extract_pdf_text(dir.path("missing.pdf")).error(),
            "the PDF could not be read: PDF error: IO error: No such file or directory (os error 2)");
  dir.mkdir("folder.pdf");
  EXPECT_EQ(extract_pdf_text(dir.path("folder.pdf")).error(),
            "the PDF could not be read: PDF error: IO error: Is a directory (os error 21)");
}

TEST(PdfText, EmptyPasswordOpensOwnerOnlyEncryption) {
  const std::string pdf = test::single_page_pdf("BT /F1 12 Tf 100 700 Td (secret) Tj ET");
  for (const PdfEncryption method :
       {PdfEncryption::rc4_40, PdfEncryption::rc4_128, PdfEncryption::aes_128, PdfEncryption::aes_256}) {
    EXPECT_EQ(text_of(test::encrypt_pdf(pdf, method, "", "owner")), "\n\nsecret") << static_cast<int>(method);
  }
}

TEST(PdfText, UserPasswordIsRefused) {
  const std::string pdf = test::single_page_pdf("BT /F1 12 Tf 100 700 Td (secret) Tj ET");
  for (const PdfEncryption method : {PdfEncryption::rc4_40, PdfEncryption::aes_256}) {
    EXPECT_EQ(reason_of(test::encrypt_pdf(pdf, method, "user", "owner")),
              "the PDF could not be read: PDF error: decryption error: the supplied password is incorrect")
        << static_cast<int>(method);
  }
}

TEST(PdfText, UnsupportedOrDamagedEncryptionIsADecryptionError) {
  const std::string pdf = test::single_page_pdf("BT /F1 12 Tf 100 700 Td (secret) Tj ET");
  struct Case {
    PdfEncryption method;
    const char* from;
    const char* to;
    const char* expected;
  };
  const Case cases[] = {
      {PdfEncryption::rc4_128, "/Filter /Standard", "/Filter /Strange!", "unsupported encryption filter"},
      {PdfEncryption::aes_256, "/R 6", "/R 9",
       "Unsupported /R or /V in encryption dictionary; R = 9 (max 6), V = 5 (max 5)"},
      {PdfEncryption::rc4_128, "/O <", "/X <", "some encryption dictionary parameters are missing or the wrong type"},
  };
  for (const Case& c : cases) {
    std::string encrypted = test::encrypt_pdf(pdf, c.method, "", "owner");
    const std::size_t at = encrypted.find(c.from);
    ASSERT_NE(at, std::string::npos) << c.from;
    encrypted.replace(at, std::string_view(c.from).size(), c.to);
    EXPECT_EQ(reason_of(encrypted), std::string("the PDF could not be read: PDF error: decryption error: ") + c.expected);
  }
}

TEST(PdfText, EncryptEntryThatLeadsToNoDictionaryIsNoEncryption) {
  // The name in the content stream is text, not an entry, and stays.
  const std::string content = "BT /F1 12 Tf 100 700 Td (plain /Encrypt) Tj ET % /Encrypt\n";
  const std::vector<std::string> bodies = {
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R "
      ">>",
      test::stream_body("", content), "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>", "42"};
  for (const char* entry : {"/Encrypt 7", "/Encrypt [1 2]", "/Encrypt 6 0 R", "/Encrypt 99 0 R", "/Encrypt null"}) {
    EXPECT_EQ(text_of(test::assemble_pdf(bodies, std::string("/Root 1 0 R ") + entry)), "\n\nplain /Encrypt")
        << entry;
  }
}

TEST(PdfText, DamagedStructureIsAPdfError) {
  const std::string pdf = test::single_page_pdf("BT /F1 12 Tf 100 700 Td (ab) Tj ET");
  // Truncated: the trailer is gone and cannot be recovered.
  EXPECT_EQ(reason_of(pdf.substr(0, pdf.size() / 2)),
            "the PDF could not be read: PDF error: unable to find trailer dictionary while recovering damaged file");
  // A page tree that loops is read without its loop: this one has no page.
  EXPECT_EQ(text_of(test::assemble_pdf(
                {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [2 0 R] /Count 1 >>"}, "/Root 1 0 R")),
            "");
}

TEST(PdfText, ErrorOnTheLastPageDiscardsEarlierText) {
  PdfBuilder builder;
  builder.add_page("BT /F1 12 Tf 100 700 Td (ab) Tj ET");
  builder.add_page("BT /F1 12 Tf 100 700 Td (cd) Tj ET");
  builder.add_page("BT /F1 12 Tf 100 700 Td (ef) Tj ET", "/MediaBox [0 0 612]");
  EXPECT_EQ(reason_of(builder.build()), MALFORMED);
}

}  // namespace
}  // namespace sorvane
