/*
 * Checks that element text collection gives the same string whether collect_element_text gets the
 * whole document or a TextCollector is fed it in pieces. The collect helper runs every expectation
 * three ways: whole, split at each possible cut, and one byte at a time, so each table case also
 * tests every piece boundary. Fixed cases pin down the markup, element-list and
 * character-reference rules. A seeded generator then builds random office-like documents and
 * compares them with reference::collect_whole, and a last test spreads megabyte-long constructs
 * over many feeds. A TextCollector is fed any number of times and then finished once.
 */
#include "xml/xml.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "xml/reference_collector.hpp"

namespace sorvane {
namespace {

using namespace std::string_literals;

// One table row: a label printed on failure, the input, and the text expected from it.
struct Case {
  const char* what;
  std::string xml;
  std::string expected;
};

// `xml` fed to a piecewise collector in pieces of the given sizes (the last
// piece takes the rest).
std::string collect_in_pieces(std::string_view xml, std::span<const std::string_view> text,
                              std::span<const std::string_view> breaks, const std::vector<std::size_t>& sizes) {
  // The collector keeps whatever is left open at the end of a piece, so a construct cut between
  // two feeds must come out as if it had arrived in one.
  TextCollector collector(text, breaks);
  for (const std::size_t size : sizes) {
    // A size beyond what is left takes the remainder, and later sizes then feed empty pieces; e.g.
    // sizes {5} on a 3-byte document feed all 3 bytes and then an empty rest.
    const std::size_t n = std::min(size, xml.size());
    collector.feed(xml.substr(0, n));
    xml.remove_prefix(n);
  }
  // The rest is fed even when it is empty, as after a cut at the very end, so empty feeds are
  // exercised too.
  collector.feed(xml);
  return collector.finish();
}

// The whole-document result, checked to be what the piecewise collector
// gives for every cut of the document into two pieces and for pieces of one
// byte.
std::string collect(std::string_view xml, std::vector<std::string_view> text = {"w:t"},
                    std::vector<std::string_view> breaks = {"w:p"}) {
  const std::string whole = collect_element_text(xml, text, breaks);
  // Cuts run from 0 to the size inclusive, so both an empty first piece and an empty last piece
  // are tried.
  for (std::size_t cut = 0; cut <= xml.size(); ++cut) {
    EXPECT_EQ(collect_in_pieces(xml, text, breaks, {cut}), whole) << "cut at " << cut << " of " << xml;
  }
  // One size of 1 per byte feeds every byte alone and then an empty remainder.
  EXPECT_EQ(collect_in_pieces(xml, text, breaks, std::vector<std::size_t>(xml.size(), 1)), whole)
      << "bytes one by one of " << xml;
  return whole;
}

TEST(CollectElementText, MarkupRules) {
  const std::vector<Case> cases = {
      {"two runs of a paragraph", "<w:p><w:r><w:t>Hello, </w:t></w:r><w:r><w:t>world</w:t></w:r></w:p>",
       "Hello, world\n"},
      {"text outside text elements is dropped",
       "<w:body>\n  <w:p> lead <w:r><w:t>a</w:t></w:r> between <w:r><w:t>b</w:t></w:r></w:p>\n  tail</w:body>", "ab\n"},
      {"document ends inside a text element", "<w:t>abc", ""},
      {"unterminated end tag after the text", "<w:t>abc</w:t", "abc"},
      {"self-closing break element", "<w:p/><w:p />", ""},
      {"self-closing text element opens nothing", "<w:t/>x<w:t>y</w:t>", "y"},
      {"inside made of a slash alone", "<w:t>a</>b</w:t>", "ab"},
      {"empty paragraph", "<w:p></w:p><w:p></w:p>", "\n\n"},
      {"surplus end tags keep the depth at zero", "</w:t></w:t>x<w:t>y</w:t>z", "y"},
      {"white space after < gives an empty name", "<w:t>a< w:t>b</w:t>c</w:t>", "ab"},
      {"name ends at a line feed", "<w:t\nxml:space=\"preserve\">a b</w:t>", "a b"},
      {"name ends at a no-break space", "<w:t\u00A0x>a</w:t>", "a"},
      {"name ends at an ideographic space", "<w:t\u3000x>a</w:t>", "a"},
      {"name ends at a slash", "<w:t/x>a</w:t>", "a"},
      {"> inside an attribute value ends the tag", "<w:t a=\"x>y\">z</w:t>", "y\">z"},
      {"names are case-sensitive and prefixed", "<W:T>a</W:T><t>b</t><x:t>c</x:t><w:tt>d</w:tt>", ""},
      {"CDATA inside a text element is verbatim", "<w:t>a<![CDATA[<b>&amp;</b>]]>z</w:t>", "a<b>&amp;</b>z"},
      {"CDATA outside text elements is skipped", "<![CDATA[<w:t>x</w:t>]]><w:t>y</w:t>", "y"},
      {"comment inside a text element", "<w:t>a<!-- <w:t> -->b</w:t>", "ab"},
      {"<!--> opens a comment only", "<w:t>a<!-->b-->c</w:t>", "ac"},
      {"declaration, processing instruction and BOM", "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<w:t>a<?pi x>?>b</w:t>", "ab"},
      {"document type declaration is a tag", "<!DOCTYPE x [ ]><w:t>a</w:t>", "a"},
      {"unterminated comment", "<w:t>a<!-- b</w:t>", "a"},
      {"unterminated processing instruction", "<w:t>a<? b</w:t>", "a"},
      {"unterminated CDATA", "<w:t>a<![CDATA[ b</w:t>", "a"},
      {"unterminated tag", "<w:t>a<w:r b", "a"},
      {"text of nested elements is gathered", "<w:t>a<w:sym>b</w:sym>c</w:t>", "abc"},
      {"carriage returns and white space kept", "<w:t> a\r\n\tb </w:t>", " a\r\n\tb "},
  };
  // Each case goes through collect, so it is also checked at every cut and byte by byte.
  for (const Case& c : cases) EXPECT_EQ(collect(c.xml), c.expected) << c.what;
}

// The default lists are replaced here, in two cases by an empty list.
TEST(CollectElementText, ElementLists) {
  // Any text element's end tag closes one level, whichever one opened it.
  EXPECT_EQ(collect("<a>x<b>y</a>z</b>w", {"a", "b"}, {}), "xyz");
  // OpenDocument: a note's paragraph ends before the paragraph holding it.
  const std::string_view odf =
      "<text:p>x<text:note><text:note-body><text:p>y</text:p></text:note-body></text:note>z</text:p>"
      "<text:h text:outline-level=\"1\">H</text:h>";
  EXPECT_EQ(collect(odf, {"text:p", "text:h"}, {"text:p", "text:h"}), "xy\nz\nH\n");
  // With no text elements only break elements contribute, each with its line feed.
  EXPECT_EQ(collect("<w:p><w:t>a</w:t></w:p>", {}, {"w:p"}), "\n");
  EXPECT_EQ(collect("<w:p><w:t>a</w:t></w:p>", {"w:t"}, {}), "a");
  // A break element's line feed comes at any depth.
  EXPECT_EQ(collect("<si><t>a</t><r><t>b</t></r></si><si></si>", {"t"}, {"si"}), "ab\n\n");
}

TEST(CollectElementText, CharacterReferences) {
  const std::vector<Case> cases = {
      {"predefined names", "&lt;&gt;&amp;&quot;&apos;&#39;", "<>&\"''"},
      {"nbsp is an ordinary space", "a&nbsp;b", "a b"},
      {"numeric forms", "&#65;&#x41;&#X41;&#+65;&#x+41;&#xaB;&#XAb;&#00065;", "AAAAA\u00AB\u00AB" "A"},
      {"four-byte character", "&#x1F600;", "\U0001F600"},
      {"NUL is allowed", "a&#0;b", "a\0b"s},
      {"surrogate stays", "&#xD800;&#57343;", "&#xD800;&#57343;"},
      {"beyond U+10FFFF stays", "&#x110000;&#1114112;", "&#x110000;&#1114112;"},
      {"overflow stays", "&#4294967296;&#xFFFFFFFFF;", "&#4294967296;&#xFFFFFFFFF;"},
      {"invalid numbers stay", "&#-65;&#+;&#x;&#6a;&#x4G;&#++65;&#;", "&#-65;&#+;&#x;&#6a;&#x4G;&#++65;&#;"},
      {"unknown name stays", "&copy;&LT;", "&copy;&LT;"},
      {"empty name", "a&;b", "a&;b"},
      {"no semicolon", "AT&T", "AT&T"},
      {"first semicolon ends the name", "&lt&gt;", "&lt&gt;"},
      {"semicolon too far: & alone, then resume", "&a long run &amp;", "&a long run &"},
      {"eleven-byte name", "&#0000000065;", "A"},
      {"twelve-byte name", "&#00000000065;", "&#00000000065;"},
      {"the name may hold ampersands", "& & &&amp;", "& & &&amp;"},
      {"an unknown name takes in a later reference", "&&&&&&&&&&&&&&&amp;", "&&&&&&&&&&&&&&&amp;"},
  };
  // Each reference case is wrapped in one w:t element so that its text is collected.
  for (const Case& c : cases) EXPECT_EQ(collect("<w:t>" + c.xml + "</w:t>"), c.expected) << c.what;
  // References are decoded per text run: a ";" beyond the next tag does not count.
  EXPECT_EQ(collect("<w:t>&amp<w:r/>;</w:t>"), "&amp;");
}

// A generated document in the shape of the parts of office packages, with
// the markup the collector must get right wherever a piece ends: references
// (good, bad, unfinished), CDATA, comments, processing instructions, tags
// with ">" in attribute values, long tags, leading slashes, names ended by
// multi-byte white space, characters of several bytes, and sometimes an
// unfinished construct at the end.
class DocumentMaker {
 public:
  // The seed fixes the whole sequence of documents, so a failing document comes back when the test
  // is run again.
  explicit DocumentMaker(std::uint32_t seed) : state_(seed) {}

  std::string make() {
    // A quarter of documents start bare; the rest start with a byte order mark and an XML
    // declaration.
    std::string doc = pick(4) == 0 ? "" : "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    // Between 1 and 60 parts.
    const std::size_t parts = 1 + pick(60);
    for (std::size_t i = 0; i < parts; ++i) doc += part();
    // One document in three ends in an unfinished construct, which checks what finish does with
    // state still open.
    if (pick(3) == 0) doc += ending();
    return doc;
  }

 private:
  // A linear congruential step modulo 2^32. The low eight bits are shifted away because they
  // repeat with short periods, and the remainder maps the result into [0, n).
  std::uint32_t pick(std::uint32_t n) {
    state_ = state_ * 1664525 + 1013904223;
    return (state_ >> 8) % n;
  }

  std::string text() {
    static const char* const pieces[] = {
        "plain words ", "&amp;", "&lt;&gt;", "&#x41;", "&#65;", "&#X1F600;", "&nbsp;", "&apos;&quot;", "AT&T",
        "&copy;", "& &&amp;", "&a long run &amp;", "&#xD800;", "&;", "\u00E9t\u00E9", "\u6F22\u5B57", "\U0001F600",
        "\r\n\t ", "]]", "--", "?", "&#00000000065;", "&#0000000065;", "&&&&&&&&&&&&&&&amp;"};
    std::string out;
    // Zero to five pieces, so the text may be empty.
    const std::size_t n = pick(6);
    for (std::size_t i = 0; i < n; ++i) out += pieces[pick(std::size(pieces))];
    return out;
  }

  std::string name() {
    static const char* const names[] = {"w:t", "w:p", "w:r", "text:p", "text:h", "text:span", "a:t", "t", "si",
                                        "dc:title", "w:tt", "W:T", "", "x"};
    return names[pick(std::size(names))];
  }

  std::string part() {
    // Ten markup shapes each come one time in twelve; the other two values give plain text.
    switch (pick(12)) {
      case 0: return "<" + name() + ">";
      case 1: return "</" + name() + ">";
      case 2: return "<" + name() + "/>";
      // The > inside the double-quoted value ends the tag early, so the rest of the attributes
      // becomes text.
      case 3: return "<" + name() + " a=\"x>y\" b='" + text() + "'>";
      case 4: return "<![CDATA[" + text() + "<w:t>]]]>";
      case 5: return "<!--" + text() + "<w:t>-->";
      case 6: return "<?pi " + text() + "?>";
      // One to 300 extra letters make tags long enough to straddle many small pieces. They also
      // make the name differ from every listed element.
      case 7: return "<" + name() + std::string(1 + pick(300), 'n') + ">";
      // One to five slashes come before the name, and the name is ended by a multi-byte space:
      // either U+3000 followed by x, or U+00A0.
      case 8: return "<" + std::string(1 + pick(5), '/') + name() + (pick(2) ? "\u3000x>" : "\u00A0>");
      // <!--> opens a comment that the rest of the document may never close; the document type
      // declaration is read as a tag.
      case 9: return std::string(pick(2) ? "<!-->" : "<!DOCTYPE x [ ]>");
      default: return text();
    }
  }

  std::string ending() {
    // Each ending stops partway through a tag, comment, processing instruction, CDATA section or
    // reference, or is plain text or a lone <.
    static const char* const endings[] = {"<w:t", "</w:p", "<!--", "<!-", "<?", "<![CDATA[x", "<![CDA", "&am", "x", "<"};
    return endings[pick(std::size(endings))];
  }

  std::uint32_t state_;
};

TEST(TextCollector, PiecesGiveWhatTheWholeDocumentGave) {
  // Static storage keeps the arrays alive for the spans in lists below.
  static constexpr std::string_view word_text[] = {"w:t"};
  static constexpr std::string_view word_break[] = {"w:p"};
  static constexpr std::string_view odf[] = {"text:p", "text:h"};
  static constexpr std::string_view title[] = {"dc:title"};
  // Three pairs of lists: word processing text with paragraph breaks, OpenDocument paragraphs and
  // headings serving as both, and a title with no breaks.
  const struct {
    std::span<const std::string_view> text;
    std::span<const std::string_view> breaks;
  } lists[] = {{word_text, word_break}, {odf, odf}, {title, {}}};

  DocumentMaker maker(2024);
  // A generator separate from the document maker, so drawing piece sizes does not shift the
  // documents produced.
  std::uint32_t state = 99;
  const auto next = [&state](std::uint32_t n) {
    state = state * 22695477 + 1;
    return (state >> 8) % n;
  };
  for (int round = 0; round < 400; ++round) {
    const std::string doc = maker.make();
    for (const auto& l : lists) {
      const std::string expected = reference::collect_whole(doc, l.text, l.breaks);
      // ASSERT stops the test at the first mismatch instead of repeating failures through the
      // remaining rounds.
      ASSERT_EQ(collect_element_text(doc, l.text, l.breaks), expected) << doc;
      for (int split = 0; split < 4; ++split) {
        // Pieces mostly small, so that they cut markup everywhere, and now
        // and then longer than anything in the document.
        std::vector<std::size_t> sizes;
        // Sizes are drawn until they cover the document; collect_in_pieces feeds any remainder,
        // which is then empty.
        for (std::size_t total = 0; total < doc.size();) {
          // One piece in eight is up to 1999 bytes and the others up to 19; zero sizes occur and
          // feed empty pieces.
          sizes.push_back(next(8) == 0 ? next(2000) : next(20));
          total += sizes.back();
        }
        ASSERT_EQ(collect_in_pieces(doc, l.text, l.breaks, sizes), expected) << doc;
      }
    }
  }
}

TEST(TextCollector, MegabyteLongMarkupInSmallPieces) {
  // A tag, a comment and a CDATA section of a megabyte each, each spread
  // over many small pieces.
  static constexpr std::string_view text[] = {"w:t"};
  const std::string big(1 << 20, 'a');
  // The long tag and the comment add nothing and only the CDATA content is kept, so the expected
  // text is xyz followed by the megabyte.
  const std::string doc = "<w:t>x<w:r " + big + ">y<!--" + big + "-->z<![CDATA[" + big + "]]></w:t>";
  const std::string whole = collect_element_text(doc, text, {});
  EXPECT_EQ(whole, "xyz" + big);
  TextCollector collector(text, {});
  // Pieces of 4096 bytes; the last one is shorter because substr clips at the end.
  for (std::size_t at = 0; at < doc.size(); at += 4096) collector.feed(std::string_view(doc).substr(at, 4096));
  EXPECT_EQ(collector.finish(), whole);
}

}  // namespace
}  // namespace sorvane
