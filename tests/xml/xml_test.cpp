#include "xml/xml.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace sorvane {
namespace {

using namespace std::string_literals;

struct Case {
  const char* what;
  std::string xml;
  std::string expected;
};

std::string collect(std::string_view xml, std::vector<std::string_view> text = {"w:t"},
                    std::vector<std::string_view> breaks = {"w:p"}) {
  return collect_element_text(xml, text, breaks);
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
  for (const Case& c : cases) EXPECT_EQ(collect(c.xml), c.expected) << c.what;
}

TEST(CollectElementText, ElementLists) {
  // Any text element's end tag closes one level, whichever one opened it.
  EXPECT_EQ(collect("<a>x<b>y</a>z</b>w", {"a", "b"}, {}), "xyz");
  // OpenDocument: a note's paragraph ends before the paragraph holding it.
  const std::string_view odf =
      "<text:p>x<text:note><text:note-body><text:p>y</text:p></text:note-body></text:note>z</text:p>"
      "<text:h text:outline-level=\"1\">H</text:h>";
  EXPECT_EQ(collect(odf, {"text:p", "text:h"}, {"text:p", "text:h"}), "xy\nz\nH\n");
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
  for (const Case& c : cases) EXPECT_EQ(collect("<w:t>" + c.xml + "</w:t>"), c.expected) << c.what;
  // References are decoded per text run: a ";" beyond the next tag does not count.
  EXPECT_EQ(collect("<w:t>&amp<w:r/>;</w:t>"), "&amp;");
}

}  // namespace
}  // namespace sorvane
