#include "font/font.hpp"

#include <gtest/gtest.h>

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>

#include <memory>
#include <string>
#include <vector>

#include "font/cff_fixture.hpp"
#include "font/cmap.hpp"
#include "font/truetype_fixture.hpp"

namespace sorvane::font {
namespace {

// Builds font dictionaries in an empty in-memory document.
class FontTest : public ::testing::Test {
 protected:
  FontTest() {
    pdf_.setSuppressWarnings(true);
    pdf_.emptyPDF();
  }

  QPDFObjectHandle object(const std::string& text) { return QPDFObjectHandle::parse(&pdf_, text); }

  // An indirect stream holding `data`, with the entries of `dict` added.
  QPDFObjectHandle stream(const std::string& data, const std::string& dict = "<< >>") {
    QPDFObjectHandle s = QPDFObjectHandle::newStream(&pdf_, data);
    QPDFObjectHandle d = object(dict);
    for (const auto& k : d.getKeys()) s.getDict().replaceKey(k, d.getKey(k));
    return s;
  }

  static std::vector<Glyph> decode(const Font& font, std::string_view bytes) {
    std::vector<Glyph> out;
    font.decode(bytes, out);
    return out;
  }

  static std::vector<std::string> texts(const Font& font, std::string_view bytes) {
    std::vector<std::string> out;
    for (const auto& g : decode(font, bytes)) out.push_back(g.text);
    return out;
  }

  static std::vector<double> advances(const Font& font, std::string_view bytes) {
    std::vector<double> out;
    for (const auto& g : decode(font, bytes)) out.push_back(g.advance);
    return out;
  }

  QPDF pdf_;
};

using Texts = std::vector<std::string>;
using Advances = std::vector<double>;

TEST_F(FontTest, DifferencesOverWinAnsiResolveGlyphNames) {
  auto font = Font::load(object(
      "<< /Type /Font /Subtype /Type1 /BaseFont /Foo /FirstChar 32 /LastChar 255 /Widths [250] "
      "/Encoding << /BaseEncoding /WinAnsiEncoding "
      "/Differences [65 /uni0410 /fi /f_f_i /a.sc /u1F600 /uni00410042 /nosuchglyph /.notdef 200 /Euro] >> >>"));
  EXPECT_EQ(texts(*font, "ABCDEFGHI"),
            (Texts{"\u0410", "fi", "ffi", "a", "\U0001F600", "AB", "", "", "I"}));
  // Codes outside /Differences keep the base encoding's glyphs.
  EXPECT_EQ(texts(*font, "\xE9\x93\x80 \xC8"), (Texts{"\u00E9", "\u201C", "\u20AC", " ", "\u20AC"}));
}

TEST_F(FontTest, NamedAndImplicitEncodings) {
  struct Case {
    const char* dict;
    std::string bytes;
    Texts expected;
  };
  const Case cases[] = {
      {"<< /Subtype /Type1 /BaseFont /Times-Roman /Encoding /MacRomanEncoding >>", "\x8E\xD2", {"\u00E9", "\u201C"}},
      {"<< /Subtype /Type1 /BaseFont /Times-Roman >>", "'`\xAE", {"\u2019", "\u2018", "fi"}},
      {"<< /Subtype /Type1 /BaseFont /Symbol >>", "ab", {"\u03B1", "\u03B2"}},
      {"<< /Subtype /Type1 /BaseFont /ABCDEF+ZapfDingbats >>", "!\x80", {"\u2701", "\u2768"}},
      {"<< /Subtype /Type1 /BaseFont /ZapfDingbats /Encoding << /Differences [65 /a1] >> >>", "A", {"\u2701"}},
      {"<< /Subtype /Type1 /BaseFont /X /Encoding /MacExpertEncoding >>", "VWYZ", {"ff", "fi", "ffi", "ffl"}},
      {"<< /Subtype /TrueType /BaseFont /Arial /Encoding /NoSuchEncoding >>", "Az", {"A", "z"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(texts(*Font::load(object(c.dict)), c.bytes), c.expected) << c.dict;
  }
}

TEST_F(FontTest, ToUnicodeTakesPrecedenceAndFallsBackPerCode) {
  auto font = Font::load(object("<< /Subtype /Type1 /BaseFont /Helvetica >>"));
  QPDFObjectHandle dict = object("<< /Subtype /Type1 /BaseFont /Helvetica >>");
  dict.replaceKey("/ToUnicode", stream(R"(/CIDInit /ProcSet findresource begin
12 dict begin begincmap /CMapName /Test def
1 begincodespacerange <00> <FF> endcodespacerange
3 beginbfchar
<01> <00660069>
<02> <D83DDE00>
<03> /fl
endbfchar
2 beginbfrange
<10> <12> [<0041> <0042>]
<61> <63> <0391>
endbfrange
endcmap CMapName currentdict /CMap defineresource pop end end)"));
  font = Font::load(dict);
  // A ligature of two characters, a surrogate pair, a glyph name, the array
  // form (whose third code has no destination and falls back to the
  // encoding), the incrementing form, and a code the map does not have.
  EXPECT_EQ(texts(*font, std::string("\x01\x02\x03\x10\x11\x12" "abcd", 10)),
            (Texts{"fi", "\U0001F600", "\uFB02", "A", "B", "", "\u0391", "\u0392", "\u0393", "d"}));
}

TEST_F(FontTest, DamagedToUnicodeStreamFallsBackToEncoding) {
  QPDFObjectHandle dict = object("<< /Subtype /Type1 /BaseFont /Helvetica >>");
  dict.replaceKey("/ToUnicode", stream("not flate data", "<< /Filter /FlateDecode >>"));
  EXPECT_EQ(texts(*Font::load(dict), "Hi"), (Texts{"H", "i"}));
}

TEST_F(FontTest, EmbeddedType1ProgramEncodingWhenNoOtherIsGiven) {
  const std::string clear =
      "%!PS-AdobeFont-1.0: CMR10\n/FontName /CMR10 def\n"
      "/Encoding 256 array\n0 1 255 {1 index exch /.notdef put} for\n"
      "dup 65 /A put\ndup 11 /ff put\ndup 12 /fi put\nreadonly def\ncurrentfile eexec\n";
  // Binary data after /Length1 bytes must not be read as cleartext.
  const std::string program = clear + "dup 66 /B put readonly def";
  QPDFObjectHandle descriptor = object("<< /Type /FontDescriptor /FontName /ABCDEF+CMR10 /Flags 4 >>");
  descriptor.replaceKey("/FontFile", stream(program, "<< /Length1 " + std::to_string(clear.size()) +
                                                         " /Length2 10 /Length3 0 >>"));
  QPDFObjectHandle dict =
      object("<< /Subtype /Type1 /BaseFont /ABCDEF+CMR10 /FirstChar 11 /LastChar 66 /Widths [583 556] >>");
  dict.replaceKey("/FontDescriptor", descriptor);
  auto font = Font::load(dict);
  EXPECT_EQ(texts(*font, "\x0b\x0c" "AB"), (Texts{"ff", "fi", "A", ""}));
  EXPECT_EQ(advances(*font, "\x0b\x0c" "A"), (Advances{0.583, 0.556, 0.0}));

  // "/Encoding StandardEncoding def" and /Differences on top of the program's encoding.
  descriptor.replaceKey("/FontFile", stream("/Encoding StandardEncoding def\ncurrentfile eexec\n"));
  dict.replaceKey("/Encoding", object("<< /Differences [66 /Omega] >>"));
  EXPECT_EQ(texts(*Font::load(dict), "'AB"), (Texts{"\u2019", "A", "\u2126"}));
}

TEST_F(FontTest, EmbeddedCffProgramEncoding) {
  QPDFObjectHandle descriptor = object("<< /Type /FontDescriptor /Flags 4 >>");
  descriptor.replaceKey("/FontFile3", stream(tiny_cff(), "<< /Subtype /Type1C >>"));
  QPDFObjectHandle dict = object("<< /Subtype /Type1 /BaseFont /ABCDEF+Foo /FirstChar 48 /Widths [500] >>");
  dict.replaceKey("/FontDescriptor", descriptor);
  EXPECT_EQ(texts(*Font::load(dict), "AB0aC"), (Texts{"A", "B", "\u263A", "A", ""}));
  dict.replaceKey("/Encoding", object("<< /Differences [67 /C] >>"));
  EXPECT_EQ(texts(*Font::load(dict), "AC"), (Texts{"A", "C"}));
}

TEST_F(FontTest, SimpleFontWidths) {
  struct Case {
    const char* dict;
    std::string bytes;
    Advances expected;
  };
  const Case cases[] = {
      // Standard 14 metrics by glyph name when /Widths is absent.
      {"<< /Subtype /Type1 /BaseFont /Helvetica >>", "A ", {0.667, 0.278}},
      {"<< /Subtype /TrueType /BaseFont /Arial,Bold >>", "A", {0.722}},
      {"<< /Subtype /TrueType /BaseFont /TimesNewRomanPS-BoldItalicMT >>", "A", {0.667}},
      {"<< /Subtype /Type1 /BaseFont /ABCDEF+Courier-Oblique >>", "Ai", {0.6, 0.6}},
      {"<< /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>", "\xE9", {0.556}},
      // /Widths from /FirstChar; /MissingWidth elsewhere, also when /Widths is short.
      {"<< /Subtype /Type1 /BaseFont /F /FirstChar 65 /LastChar 68 /Widths [100 200] "
       "/FontDescriptor << /MissingWidth 42 >> >>",
       "@ABCD",
       {0.042, 0.1, 0.2, 0.042, 0.042}},
      {"<< /Subtype /Type1 /BaseFont /F /FirstChar -2 /Widths [1 2 3 4] >>", std::string("\x00\x01\x02", 3), {0.003, 0.004, 0.0}},
      {"<< /Subtype /Type1 /BaseFont /F /FirstChar 254 /Widths [1 2 3 4] >>", "\xFE\xFF", {0.001, 0.002}},
      {"<< /Subtype /Type1 /BaseFont /F /FirstChar 65 /Widths [(x) null 300] >>", "ABC", {0.0, 0.0, 0.3}},
      // Type 3 widths go through /FontMatrix.
      {"<< /Subtype /Type3 /FontMatrix [0.001 0 0 0.001 0 0] /FirstChar 65 /Widths [500] >>", "A", {0.5}},
      {"<< /Subtype /Type3 /FontMatrix [0.01 0 0 0.01 0 0] /FirstChar 65 /Widths [50] >>", "A", {0.5}},
  };
  for (const auto& c : cases) {
    const Advances got = advances(*Font::load(object(c.dict)), c.bytes);
    ASSERT_EQ(got.size(), c.expected.size()) << c.dict;
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_DOUBLE_EQ(got[i], c.expected[i]) << c.dict << " #" << i;
  }
}

TEST_F(FontTest, Type3TextComesFromDifferencesOnly) {
  auto font = Font::load(object(
      "<< /Subtype /Type3 /FontMatrix [0.01 0 0 0.01 0 0] /Encoding << /Differences [65 /B /a0] >> >>"));
  EXPECT_EQ(texts(*font, "ABC"), (Texts{"B", "", ""}));
}

// Bitmap Type 3 fonts name their glyphs by number; the number is the code
// in the base encoding (WinAnsiEncoding unless the font names another, or
// TeX's T1 for the bitmap fonts of TeX's EC fonts).
TEST_F(FontTest, Type3NumericGlyphNamesAreCodes) {
  struct Case {
    const char* what;
    const char* encoding;
    Texts expected;  // for the codes A B C D
  };
  const Case cases[] = {
      {"dvips style", "<< /Differences [65 /a82 /a97 /a39 /a228] >>", {"R", "a", "'", "\u00E4"}},
      {"other prefixes", "<< /Differences [65 /g104 /c105 /cid37 /33] >>", {"h", "i", "%", "!"}},
      {"hexadecimal", "<< /Differences [65 /G3A /G41 /6b /x7A] >>", {":", "A", "k", "z"}},
      {"named glyphs keep their meaning", "<< /Differences [65 /a65 /space /fi /B] >>", {"A", " ", "fi", "B"}},
      {"the named base encoding", "<< /BaseEncoding /StandardEncoding /Differences [65 /a39 /a96 /a174 /a97] >>",
       {"\u2019", "\u2018", "fi", "a"}},
      {"mixed forms are no numbering", "<< /Differences [65 /a65 /G3A /glyph7 /B] >>", {"", "", "", "B"}},
      {"too large or too long", "<< /Differences [65 /a256 /abcd65 /a0065 /a66] >>", {"", "", "", ""}},
      // Codes below 32 are TeX's: its T1 encoding (ligatures at 27 to 31,
      // dashes and quotes below them, ß at 255), unless OT1's ligature
      // codes 11 to 15 show the older encoding.
      {"TeX's T1", "<< /Differences [65 /a28 /a255 /a96 /a21] >>", {"fi", "\u00DF", "\u2018", "\u2013"}},
      {"TeX's OT1", "<< /Differences [65 /a12 /a28 /a96 /a97] >>", {"", "", "`", "a"}},
  };
  for (const auto& c : cases) {
    auto font = Font::load(object(std::string("<< /Subtype /Type3 /FontMatrix [0.001 0 0 0.001 0 0] /Encoding ") +
                                  c.encoding + " >>"));
    EXPECT_EQ(texts(*font, "ABCD"), c.expected) << c.what;
  }
  // Simple fonts other than Type 3 do not read numbers from names.
  EXPECT_EQ(texts(*Font::load(object("<< /Subtype /Type1 /Encoding << /Differences [65 /a82] >> >>")), "A"),
            (Texts{""}));
  // A ToUnicode map still decides the codes it has.
  QPDFObjectHandle dict = object("<< /Subtype /Type3 /Encoding << /Differences [65 /a82 /a83] >> >>");
  dict.replaceKey("/ToUnicode", stream("1 beginbfchar <41> <0058> endbfchar"));
  EXPECT_EQ(texts(*Font::load(dict), "AB"), (Texts{"X", "S"}));
}

// Ligatures that glyph names or encodings give become letters; a ToUnicode
// map's own ligature characters stay as written.
TEST_F(FontTest, LigaturesBecomeLettersExceptFromToUnicode) {
  QPDFObjectHandle dict = object(
      "<< /Subtype /Type1 /BaseFont /X /Encoding << /Differences [65 /fi /fl /ff /ffi /ffl /uniFB05 /uniFB06 "
      "/germandbls /uniFB01FB02] >> >>");
  EXPECT_EQ(texts(*Font::load(dict), "ABCDEFGHI"),
            (Texts{"fi", "fl", "ff", "ffi", "ffl", "st", "st", "\u00DF", "fifl"}));
  dict.replaceKey("/ToUnicode", stream("2 beginbfchar <41> <FB01> <42> /fl endbfchar"));
  EXPECT_EQ(texts(*Font::load(dict), "ABC"), (Texts{"\uFB01", "\uFB02", "ff"}));
}

TEST_F(FontTest, WordSpaceOnlyForSingleByteCode32) {
  auto simple = decode(*Font::load(object("<< /Subtype /Type1 /BaseFont /Helvetica >>")), " a");
  EXPECT_TRUE(simple[0].word_space);
  EXPECT_FALSE(simple[1].word_space);
  auto composite = decode(*Font::load(object("<< /Subtype /Type0 /Encoding /Identity-H >>")), std::string("\0 ", 2));
  ASSERT_EQ(composite.size(), 1u);
  EXPECT_EQ(composite[0].code, 0x20u);
  EXPECT_FALSE(composite[0].word_space);
}

TEST_F(FontTest, Type0IdentityHWithWidthsAndToUnicode) {
  QPDFObjectHandle dict = object(
      "<< /Subtype /Type0 /BaseFont /ABCDEF+Foo /Encoding /Identity-H /DescendantFonts [<< /Subtype "
      "/CIDFontType2 /DW 800 /W [1 [500 600] 10 20 300 15 [700]] >>] >>");
  dict.replaceKey("/ToUnicode",
                  stream("1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
                         "1 beginbfrange <0001> <0002> <0048> endbfrange\n"
                         "1 beginbfchar <000A> <00660066> endbfchar\n"));
  auto font = Font::load(dict);
  EXPECT_FALSE(font->vertical());
  const std::string bytes("\x00\x01\x00\x02\x00\x0A\x00\x0F\x00\x63", 10);
  auto glyphs = decode(*font, bytes);
  ASSERT_EQ(glyphs.size(), 5u);
  const Advances want{0.5, 0.6, 0.3, 0.7, 0.8};
  const Texts want_text{"H", "I", "ff", "", ""};
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    EXPECT_DOUBLE_EQ(glyphs[i].advance, want[i]) << i;
    EXPECT_EQ(glyphs[i].text, want_text[i]) << i;
    EXPECT_EQ(glyphs[i].vertical_advance, 0.0);
  }
  EXPECT_EQ(glyphs[4].code, 0x63u);
  // An odd trailing byte is still one glyph: the string always makes progress.
  EXPECT_EQ(decode(*font, std::string("\x00\x01\x07", 3)).size(), 2u);
}

TEST_F(FontTest, Type0IdentityVVerticalMetrics) {
  auto font = Font::load(object(
      "<< /Subtype /Type0 /Encoding /Identity-V /DescendantFonts [<< /Subtype /CIDFontType0 "
      "/W [5 [400]] /W2 [5 [-900 200 800] 7 9 -500 250 880] >>] >>"));
  EXPECT_TRUE(font->vertical());
  auto glyphs = decode(*font, std::string("\x00\x01\x00\x05\x00\x08", 6));
  ASSERT_EQ(glyphs.size(), 3u);
  EXPECT_DOUBLE_EQ(glyphs[0].vertical_advance, -1.0);  // /DW2 default [880 -1000]
  EXPECT_DOUBLE_EQ(glyphs[0].advance, 1.0);            // /DW default 1000
  EXPECT_DOUBLE_EQ(glyphs[1].vertical_advance, -0.9);
  EXPECT_DOUBLE_EQ(glyphs[1].advance, 0.4);
  EXPECT_DOUBLE_EQ(glyphs[2].vertical_advance, -0.5);

  font = Font::load(object("<< /Subtype /Type0 /Encoding /UniJIS-UCS2-V /DescendantFonts [<< /DW2 [880 -750] >>] >>"));
  EXPECT_TRUE(font->vertical());
  EXPECT_DOUBLE_EQ(decode(*font, std::string("\x00\x01", 2))[0].vertical_advance, -0.75);
}

TEST_F(FontTest, Type0TextWithoutToUnicodeFromTheFontsOwnCmap) {
  QPDFObjectHandle cid_font = object("<< /Subtype /CIDFontType2 /FontDescriptor << /Flags 4 >> >>");
  cid_font.getKey("/FontDescriptor").replaceKey("/FontFile2", stream(tiny_truetype()));
  QPDFObjectHandle dict = object("<< /Subtype /Type0 /Encoding /Identity-H >>");
  dict.replaceKey("/DescendantFonts", QPDFObjectHandle::newArray({cid_font}));
  EXPECT_EQ(texts(*Font::load(dict), std::string("\0\1\0\3\0\4", 6)), (Texts{"A", "C", ""}));
  // CIDs go to glyphs through /CIDToGIDMap: CID 0 -> glyph 2, CID 1 -> glyph 0.
  cid_font.replaceKey("/CIDToGIDMap", stream(std::string("\0\2\0\0", 4)));
  EXPECT_EQ(texts(*Font::load(dict), std::string("\0\0\0\1\0\2", 6)), (Texts{"B", "", ""}));

  // A ToUnicode map that lacks some codes leaves them, code by code, to the
  // program's cmap; the codes it has are never taken from the program.
  dict.replaceKey("/ToUnicode", stream("1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
                                       "2 beginbfchar <0001> <005A> <0002> <FB01> endbfchar"));
  cid_font.removeKey("/CIDToGIDMap");
  EXPECT_EQ(texts(*Font::load(dict), std::string("\0\1\0\2\0\3\0\4", 8)), (Texts{"Z", "\uFB01", "C", ""}));

  // Predefined Unicode CMaps: the code is the character.
  auto ucs2 = Font::load(object("<< /Subtype /Type0 /Encoding /UniJIS-UCS2-H >>"));
  EXPECT_EQ(texts(*ucs2, std::string("\x30\x42\xD8\x00", 4)), (Texts{"\u3042", ""}));
}

// Adobe-Japan1 test codes: JIS 0x2422 is CID 843 (U+3042) through H, 0x3021
// CID 1125 (U+4E9C); V gives 0x2122 its vertical CID 7887.
TEST_F(FontTest, PredefinedCjkCMapsAndCollectionText) {
  const std::string japan1 = " /DescendantFonts [<< /Subtype /CIDFontType0 /DW 1000 /W [843 [500] 7887 [300]] "
                             "/CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 2 >> >>] >>";
  auto h = Font::load(object("<< /Subtype /Type0 /Encoding /H" + japan1));
  EXPECT_FALSE(h->vertical());
  // Two-byte codes by H's code space; a byte pair outside it still takes two
  // bytes and maps to no CID.
  auto glyphs = decode(*h, "\x24\x22\x30\x21\x21\x22\x80\x80");
  ASSERT_EQ(glyphs.size(), 4u);
  EXPECT_EQ(glyphs[0].text, "\u3042");
  EXPECT_DOUBLE_EQ(glyphs[0].advance, 0.5);
  EXPECT_EQ(glyphs[1].text, "\u4E9C");
  EXPECT_EQ(glyphs[2].text, "\u3001");
  EXPECT_DOUBLE_EQ(glyphs[2].advance, 1.0);  // CID 634 under H
  EXPECT_EQ(glyphs[3].text, "");

  // V is vertical, maps its own codes to vertical CIDs and the rest through H.
  auto v = Font::load(object("<< /Subtype /Type0 /Encoding /V" + japan1));
  EXPECT_TRUE(v->vertical());
  EXPECT_EQ(advances(*v, "\x21\x22\x24\x22"), (Advances{0.3, 0.5}));
  EXPECT_EQ(texts(*v, "\x21\x22\x24\x22"), (Texts{"\u3001", "\u3042"}));

  // Identity-H over the collection: the CID's text, a supplementary
  // character, several characters, and nothing for CID 0 or beyond the table.
  auto identity = Font::load(object("<< /Subtype /Type0 /Encoding /Identity-H" + japan1));
  EXPECT_EQ(texts(*identity, std::string("\x03\x4B\x1D\xD9\x2C\x42\x00\x00\xFF\xFF", 10)),
            (Texts{"\u3042", "\U00028CDD", "13", "", ""}));
  // Only Adobe's collections have text.
  auto other = Font::load(object("<< /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [<< /CIDSystemInfo "
                                 "<< /Registry (Other) /Ordering (Japan1) >> >>] >>"));
  EXPECT_EQ(texts(*other, std::string("\x03\x4B", 2)), (Texts{""}));

  // A ToUnicode map wins where it has the code; the collection fills the rest.
  QPDFObjectHandle dict = object("<< /Subtype /Type0 /Encoding /Identity-H" + japan1);
  dict.replaceKey("/ToUnicode", stream("1 beginbfchar <034B> <0058> endbfchar"));
  EXPECT_EQ(texts(*Font::load(dict), std::string("\x03\x4B\x04\x65", 4)), (Texts{"X", "\u4E9C"}));

  // An embedded CMap over a predefined one: its own mappings win, whether the
  // parent is named by the program's usecmap or by /UseCMap.
  dict = object("<< /Subtype /Type0" + japan1);
  dict.replaceKey("/Encoding", stream("/H usecmap 1 begincidchar <3021> 843 endcidchar"));
  EXPECT_EQ(texts(*Font::load(dict), "\x30\x21\x24\x22"), (Texts{"\u3042", "\u3042"}));
  dict.replaceKey("/Encoding", stream("1 begincidchar <3021> 843 endcidchar", "<< /UseCMap /V >>"));
  auto used = Font::load(dict);
  EXPECT_TRUE(used->vertical());
  EXPECT_EQ(texts(*used, "\x30\x21\x21\x22"), (Texts{"\u3042", "\u3001"}));

  // The other collections, one CID each.
  struct Case {
    const char* ordering;
    std::string code;
    const char* text;
  };
  const Case cases[] = {
      {"GB1", std::string("\x0D\x00", 2), "\u6C55"},
      {"CNS1", std::string("\x04\x00", 2), "\u8033"},
      {"CNS1", std::string("\x36\xB0", 2), "\U000200CC"},
      {"Korea1", std::string("\x04\x40", 2), "\uAC04"},
  };
  for (const Case& c : cases) {
    auto font = Font::load(object(std::string("<< /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [<< "
                                              "/CIDSystemInfo << /Registry (Adobe) /Ordering (") +
                                  c.ordering + ") /Supplement 0 >> >>] >>"));
    EXPECT_EQ(texts(*font, c.code), (Texts{c.text})) << c.ordering;
  }
}

TEST_F(FontTest, EmbeddedCMapWithUseCMapChain) {
  QPDFObjectHandle base = stream(
      "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
      "2 begincodespacerange <00> <7F> <8140> <9FFC> endcodespacerange\n"
      "1 begincidrange <20> <7E> 1 endcidrange\n"
      "1 begincidchar <8140> 633 endcidchar\nendcmap end end",
      "<< /Type /CMap /CMapName /Base >>");
  QPDFObjectHandle top = stream("/Base usecmap\n1 begincidchar <41> 500 endcidchar\n",
                                "<< /Type /CMap /CMapName /Top /WMode 0 >>");
  top.getDict().replaceKey("/UseCMap", base);
  QPDFObjectHandle dict =
      object("<< /Subtype /Type0 /DescendantFonts [<< /DW 0 /W [1 [100] 35 [200] 500 [300] 633 [400] 16418 [900]] >>] >>");
  dict.replaceKey("/Encoding", top);
  auto font = Font::load(dict);
  // " " is CID 1 through the base map, "A" CID 500 through the top one, 0x8140 a
  // two-byte code; 0xA0 matches no range and takes one byte (the shortest range).
  auto glyphs = decode(*font, std::string(" A\x81\x40\xA0" "B", 6));
  ASSERT_EQ(glyphs.size(), 5u);
  const Advances want{0.1, 0.3, 0.4, 0.0, 0.2};
  for (std::size_t i = 0; i < glyphs.size(); ++i) EXPECT_DOUBLE_EQ(glyphs[i].advance, want[i]) << i;
  EXPECT_TRUE(glyphs[0].word_space);
  EXPECT_EQ(glyphs[2].code, 0x8140u);

  // A program that uses Identity-H takes over its two-byte code space.
  dict.replaceKey("/Encoding", stream("/Identity-H usecmap 1 begincodespacerange <00> <1F> endcodespacerange "
                                      "1 begincidchar <01> 35 endcidchar"));
  auto identity_based = decode(*Font::load(dict), std::string("\x01\x40\x22", 3));
  ASSERT_EQ(identity_based.size(), 2u);
  EXPECT_DOUBLE_EQ(identity_based[0].advance, 0.2);  // one byte, CID 35 by the program's own cidchar
  EXPECT_EQ(identity_based[1].code, 0x4022u);         // two bytes, CID = code
  EXPECT_DOUBLE_EQ(identity_based[1].advance, 0.9);
  dict.replaceKey("/Encoding", top);

  // A chain that loops back on itself ends after a bounded number of links.
  base.getDict().replaceKey("/UseCMap", top);
  EXPECT_EQ(decode(*Font::load(dict), " A").size(), 2u);
}

TEST_F(FontTest, HostileDictionariesStillDecode) {
  const char* dicts[] = {
      "null",
      "42",
      "[/Type1]",
      "<< >>",
      "<< /Subtype /Type0 >>",
      "<< /Subtype /Type0 /Encoding 7 /DescendantFonts 3 >>",
      "<< /Subtype /Type0 /DescendantFonts [<< /W [1 (x) 2 [3] -5 [1] 4294967295 [1 2 3] 9 2 5 1] "
      "/W2 [1] /DW (x) /DW2 [1] >>] >>",
      "<< /Subtype /Type1 /Widths 5 /FirstChar (a) /Encoding << /Differences [-5 /A 300 /B /C 7 (x) /D] >> >>",
      "<< /Subtype /Type3 /FontMatrix [1 2] /Widths [1e999] >>",
      "<< /Subtype /Type1 /FirstChar -9223372036854775808 /Widths [1] "
      "/Encoding << /Differences [9223372036854775807 /A /B] >> >>",
  };
  std::string all_bytes;
  for (int b = 0; b < 256; ++b) all_bytes += static_cast<char>(b);
  for (const char* d : dicts) {
    auto font = Font::load(object(d));
    ASSERT_NE(font, nullptr) << d;
    EXPECT_GE(decode(*font, all_bytes).size(), 128u) << d;
    EXPECT_TRUE(decode(*font, "").empty());
  }
  // Items of /W that fit neither form are skipped, not the rest of the array.
  auto skipped = Font::load(object("<< /Subtype /Type0 /DescendantFonts [<< /W [1 (x) 2 [300] /y 3 3 400] >>] >>"));
  EXPECT_EQ(advances(*skipped, std::string("\0\2\0\3", 4)), (Advances{0.3, 0.4}));

  // A missing font decodes as StandardEncoding text with Helvetica's widths.
  auto missing = Font::load(QPDFObjectHandle::newNull());
  EXPECT_EQ(texts(*missing, "Hi"), (Texts{"H", "i"}));
  EXPECT_DOUBLE_EQ(advances(*missing, "H")[0], 0.722);
}

// A stream whose data is produced on demand, counting how often it is read.
class CountingProvider : public QPDFObjectHandle::StreamDataProvider {
 public:
  explicit CountingProvider(std::string data) : data_(std::move(data)) {}
  void provideStreamData(QPDFObjGen const&, Pipeline* pipeline) override {
    ++reads;
    pipeline->write(reinterpret_cast<const unsigned char*>(data_.data()), data_.size());
    pipeline->finish();
  }
  int reads = 0;

 private:
  std::string data_;
};

// Fonts of one document that share a ToUnicode map, an embedded CMap or a
// font program read each of them once.
TEST_F(FontTest, LoaderReadsSharedStreamsOnce) {
  auto to_unicode = std::make_shared<CountingProvider>("1 beginbfchar <0001> <0041> endbfchar");
  auto cmap = std::make_shared<CountingProvider>(
      "1 begincodespacerange <0000> <FFFF> endcodespacerange 1 begincidrange <0000> <FFFF> 0 endcidrange");
  auto program = std::make_shared<CountingProvider>(tiny_truetype());
  QPDFObjectHandle to_unicode_stream = QPDFObjectHandle::newStream(&pdf_);
  to_unicode_stream.replaceStreamData(to_unicode, QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
  QPDFObjectHandle cmap_stream = QPDFObjectHandle::newStream(&pdf_);
  cmap_stream.replaceStreamData(cmap, QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
  QPDFObjectHandle program_stream = QPDFObjectHandle::newStream(&pdf_);
  program_stream.replaceStreamData(program, QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
  QPDFObjectHandle cid_font = object("<< /Subtype /CIDFontType2 /FontDescriptor << >> >>");
  cid_font.getKey("/FontDescriptor").replaceKey("/FontFile2", program_stream);

  FontLoader loader;
  for (int i = 0; i < 3; ++i) {
    QPDFObjectHandle dict = object("<< /Subtype /Type0 >>");
    dict.replaceKey("/ToUnicode", to_unicode_stream);
    dict.replaceKey("/Encoding", cmap_stream);
    dict.replaceKey("/DescendantFonts", QPDFObjectHandle::newArray({cid_font}));
    EXPECT_EQ(texts(*loader.load(dict), std::string("\0\1\0\2", 4)), (Texts{"A", "B"}));
  }
  EXPECT_EQ(to_unicode->reads, 1);
  EXPECT_EQ(cmap->reads, 1);
  EXPECT_EQ(program->reads, 1);
}

// The CMaps of one document's fonts share one budget of mappings: once it is
// spent, further maps keep nothing and their fonts fall back to the encoding.
TEST_F(FontTest, LoaderBoundsTheMappingsOfADocument) {
  std::string program = "1 beginbfrange <00000000> <FFFFFFFF> [<0058>";
  for (std::size_t i = 1; i < CMap::MAX_MAPPINGS; ++i) program += "()";
  program += "] endbfrange";
  FontLoader loader;
  const std::size_t full_maps = FontLoader::MAX_DOCUMENT_MAPPINGS / CMap::MAX_MAPPINGS;
  for (std::size_t i = 0; i <= full_maps; ++i) {
    QPDFObjectHandle dict = object("<< /Subtype /Type1 /BaseFont /Helvetica >>");
    dict.replaceKey("/ToUnicode", stream(program));
    EXPECT_EQ(texts(*loader.load(dict), std::string("\0", 1)), (Texts{i < full_maps ? "X" : ""})) << i;
  }
}

TEST_F(FontTest, HostileToUnicodeMapsStayBounded) {
  QPDFObjectHandle dict = object("<< /Subtype /Type0 /Encoding /Identity-H >>");
  // A range over the whole four-byte code line and a garbage tail.
  dict.replaceKey("/ToUnicode", stream("1 beginbfrange <00000000> <FFFFFFFF> <0041> endbfrange\n"
                                       "1 beginbfrange <0000> <FFFF> [<0042>] endbfrange "
                                       "<<< >>>> ]]] ((( beginbfchar <01> endbfchar \xFF\x00 begincidrange"));
  auto font = Font::load(dict);
  auto glyphs = decode(*font, std::string("\x00\x00\x00\x05", 4));
  ASSERT_EQ(glyphs.size(), 2u);
  EXPECT_EQ(glyphs[0].text, "B");
  EXPECT_EQ(glyphs[1].text, "");  // the later array entry has one destination only
}

}  // namespace
}  // namespace sorvane::font
