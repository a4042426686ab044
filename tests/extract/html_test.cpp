/*
 * Tests html_to_text and decode_entities in two ways: against a table of fixed cases, and against
 * slow literal versions of the same rules (decode_six_passes and html_reference) on inputs drawn
 * from a seeded mt19937. random_text builds those inputs from lists of pieces that form, break and
 * nest tags and references. Each random test stops at the first mismatch and prints the input that
 * caused it.
 */
#include "extract/html.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "utf8/utf8.hpp"

namespace sorvane {
namespace {

// One expected conversion: the input markup, the expected body text, and the expected title, where
// std::nullopt means the result must have no title at all.
struct HtmlCase {
  std::string_view html;
  std::string_view body;
  std::optional<std::string_view> title;
};

TEST(HtmlToText, ConvertsDocuments) {
  const HtmlCase cases[] = {
      {"<p>Hello</p><p>World</p>", "Hello World", std::nullopt},
      {"x<b>y</b>z", "x y z", std::nullopt},
      {"", "", std::nullopt},
      {"  plain\n\ttext &lt;b&gt; here  ", "plain text <b> here", std::nullopt},
      {"<h1>a</h1>b", "a b", std::nullopt},
      // Unicode whitespace, multi-byte included, separates words too.
      {"a\u3000\u00A0b\u2028c\u0085d", "a b c d", std::nullopt},
      // Title text is body text as well; the title's own tags add no space.
      {"<head><title>T</title></head><body>B</body>", "T B", "T"},
      {"a<title>T</title>b", "aTb", "T"},
      {"<title>A</title> ... <title>B</title>", "A ... B", "AB"},
      {"<TITLE> Two\nwords </TITLE>", "Two words", "Two\nwords"},
      {"<title>A &amp; B</title>", "A & B", "A & B"},
      {"<title> \n\u3000</title>x", "x", std::nullopt},
      {"<title></title>x", "x", std::nullopt},
      // The piece after the last delimiter never reaches the title.
      {"<title>Hello", "Hello", std::nullopt},
      {"<title>A</title", "A", "A"},
      {"<style>p{}</style>Text", "Text", std::nullopt},
      {"<SCRIPT>x()</SCRIPT>y", "y", std::nullopt},
      {"<style>a</script>b</style>c", "c", std::nullopt},
      {"<script>if (a < b) f();</script>After", "After", std::nullopt},
      {"<script>a > b</script>c", "c", std::nullopt},
      {"<script>x<//script>y", "y", std::nullopt},
      {"<script>x</ script>y", "", std::nullopt},
      {"<scripts>x</scripts>", "x", std::nullopt},
      {"<script2>x", "x", std::nullopt},
      {"<script/>lost</script>kept", "kept", std::nullopt},
      {"a<script/>rest of the document", "a", std::nullopt},
      {"a</script>b", "a b", std::nullopt},
      {"<title>x</title><script>y", "x", "x"},
      {"a>b", "a b", std::nullopt},
      {"a<b", "a", std::nullopt},
      {"a<<b>c", "a c", std::nullopt},
      {"a<>b", "a b", std::nullopt},
      {"x<!-- a -->y", "x y", std::nullopt},
      {"<!-- a > b -->text", "b -- text", std::nullopt},
      {"<a title=\"x>y\">z</a>", "y\" z", std::nullopt},
      // A stray ">" interprets the most recent tag's text once more.
      {"<title>T</title>>x", "Tx", "T"},
      {"<title>>A</title>", "A", "A"},
      {"<script>x</script>>y", "y", std::nullopt},
      {"a&nbsp;&nbsp;b", "a b", std::nullopt},
      {"&copy; &#160; &amp;lt;", "&copy; &#160; &lt;", std::nullopt},
      {"&lt;p&gt;x", "<p>x", std::nullopt},
      // The byte-order mark is no whitespace and stays a word of its own.
      {"\xEF\xBB\xBFHello", "\xEF\xBB\xBFHello", std::nullopt},
      {"\xEF\xBB\xBF<p>Hi", "\xEF\xBB\xBF Hi", std::nullopt},
  };
  for (const HtmlCase& c : cases) {
    const ExtractedText got = html_to_text(c.html);
    EXPECT_EQ(got.text, c.body) << c.html;
    // The expected title is a string_view, so it is turned into an optional<string> before
    // comparing with the ExtractedText field.
    EXPECT_EQ(got.title, c.title ? std::optional<std::string>(*c.title) : std::nullopt) << c.html;
  }
}

TEST(DecodeEntities, ReplacesTheSixReferencesOnly) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"&lt;&gt;&quot;&#39;&nbsp;&amp;", "<>\"' &"},
      {"&amp;lt;", "&lt;"},
      {"&amp;amp;", "&amp;"},
      {"&&lt;;", "&<;"},
      {"&lt", "&lt"},
      {"&LT; &copy; &#160; &#x27;", "&LT; &copy; &#160; &#x27;"},
      {"&", "&"},
      {"", ""},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(decode_entities(input), expected) << input;
}

// The six replacements done literally: one pass over the whole text per
// reference, in order.
std::string decode_six_passes(std::string text) {
  // Order matters: "&amp;" comes last, so "&amp;lt;" becomes "&lt;" and is not decoded again into
  // "<".
  const std::pair<std::string_view, std::string_view> passes[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&nbsp;", " "}, {"&amp;", "&"},
  };
  for (const auto& [from, to] : passes) {
    std::string out;
    std::size_t pos = 0;
    // Each search resumes after the previous match, so matches never overlap and replacement text
    // is never rescanned in the same pass.
    for (std::size_t hit; (hit = text.find(from, pos)) != std::string::npos; pos = hit + from.size()) {
      out.append(text, pos, hit - pos);
      out.append(to);
    }
    out.append(text, pos, std::string::npos);
    text = std::move(out);
  }
  return text;
}

// Random texts built from pieces that form, break and nest references.
std::string random_text(std::mt19937& rng, const std::vector<std::string_view>& pieces, std::size_t max_pieces) {
  std::string text;
  // The piece count ranges from 0 to max_pieces inclusive, so the empty text is one of the inputs.
  const std::size_t count = rng() % (max_pieces + 1);
  for (std::size_t i = 0; i < count; ++i) text += pieces[rng() % pieces.size()];
  return text;
}

TEST(DecodeEntities, MatchesSixSequentialPasses) {
  const std::vector<std::string_view> pieces = {"&", ";", "l", "t", "g", "q", "u", "o", "a", "m", "p", "n",
                                                "b", "s", "#", "3", "9", "x", "&lt;", "&amp;", "&nbsp;",
                                                "&quot;", "&#39;", "&gt;", "amp;", "lt;"};
  // A fixed seed makes every failing input reproducible from run to run.
  std::mt19937 rng(12345);
  for (int i = 0; i < 20000; ++i) {
    const std::string text = random_text(rng, pieces, 16);
    ASSERT_EQ(decode_entities(text), decode_six_passes(text)) << text;
  }
}

// The conversion done the slow, literal way: a tag buffer that is a string,
// a search for the next delimiter at every step, six decoding passes per
// segment, and the body split into pieces and joined again.
ExtractedText html_reference(std::string_view text) {
  std::string output, title, tag;
  bool in_tag = false, in_title = false;
  std::string skip;
  std::size_t pos = 0;
  // Each step handles the text between pos and the next "<" or ">", then the delimiter itself;
  // whatever follows the last delimiter is handled after the loop.
  for (std::size_t d; (d = text.find_first_of("<>", pos)) != std::string_view::npos; pos = d + 1) {
    const std::string segment(text.substr(pos, d - pos));
    // Inside a tag, the text is collected as the tag's content.
    if (in_tag) {
      tag += segment;
    } else if (skip.empty()) {
      const std::string decoded = decode_six_passes(segment);
      if (in_title) title += decoded;
      output += decoded;
    }
    // A "<" opens a fresh tag even inside another one, so in "a<<b>c" only "b" is seen as the tag.
    if (text[d] == '<') {
      in_tag = true;
      tag.clear();
      continue;
    }
    // A ">" reads whatever the buffer holds, even without a matching "<", which is why a stray ">"
    // repeats the last tag. All leading slashes are skipped, so "<//script>" closes a script. The
    // name stops at the first non-alphanumeric byte, so "</ script>" has an empty name.
    const bool closing = !tag.empty() && tag[0] == '/';
    std::size_t i = tag.find_first_not_of('/');
    std::string name;
    for (; i < tag.size() && std::isalnum(static_cast<unsigned char>(tag[i])) != 0; ++i) {
      name += static_cast<char>(std::tolower(static_cast<unsigned char>(tag[i])));
    }
    // While skipping, only a closing tag with the same name ends the skip, so "</script>" inside a
    // style block does nothing.
    if (!skip.empty()) {
      if (closing && name == skip) skip.clear();
    } else if ((name == "script" || name == "style") && !closing) {
      skip = name;
    } else if (name == "title") {
      in_title = !closing;
    } else {
      output += ' ';
    }
    in_tag = false;
  }
  // The tail reaches the body but never the title, and it is dropped while a tag is open or a skip
  // is active.
  if (!in_tag && skip.empty()) output += decode_six_passes(std::string(text.substr(pos)));

  // Splitting starts from one empty word, and empty words are dropped when joining. For example, "
  // a  b" splits into "", "", "a", "", "b" and joins to "a b", which collapses runs of whitespace
  // and trims both ends.
  std::vector<std::string> words(1);
  for (std::size_t i = 0; i < output.size();) {
    // A nonzero result is used as the byte length of the whitespace character at i; zero means the
    // byte belongs to a word.
    if (const std::size_t n = utf8::white_space_at(output, i)) {
      words.emplace_back();
      i += n;
    } else {
      words.back() += output[i++];
    }
  }
  ExtractedText result;
  for (const std::string& word : words) {
    if (word.empty()) continue;
    if (!result.text.empty()) result.text += ' ';
    result.text += word;
  }
  // Only the ends of the title are trimmed, so an inner newline stays, as in "Two\nwords".
  const std::string_view trimmed = utf8::trim(title);
  if (!trimmed.empty()) result.title = std::string(trimmed);
  return result;
}

TEST(HtmlToText, MatchesTheLiteralConversionOnRandomMarkup) {
  const std::vector<std::string_view> pieces = {
      "<", ">", "/", "!", " ", "\n", "\u3000", "\u00A0", "\xEF\xBB\xBF", "a", "Z", "9", "script", "SCRIPT",
      "style", "Title", "title", "scripts", "&lt;", "&amp;", "&nbsp;", "&", ";", "<title>", "</title>",
      "<script>", "</script>", "<style/>", "</style>", "<p>", "<!--", "-->"};
  std::mt19937 rng(777);
  for (int i = 0; i < 20000; ++i) {
    const std::string text = random_text(rng, pieces, 24);
    const ExtractedText got = html_to_text(text);
    const ExtractedText want = html_reference(text);
    ASSERT_EQ(got.text, want.text) << text;
    ASSERT_EQ(got.title, want.title) << text;
  }
}

}  // namespace
}  // namespace sorvane
