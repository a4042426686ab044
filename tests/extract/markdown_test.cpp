#include "extract/markdown.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace sorvane {
namespace {

TEST(MarkdownToText, ConvertsSingleLines) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"## Setup", "Setup"},
      {"#Title", "Title"},
      {"#1 item", "1 item"},
      {"> quoted", "quoted"},
      {">> > nested", "nested"},
      {"> # Quoted heading", "Quoted heading"},
      // Only ">" and the plain space form the quote run; the tab goes with
      // the trim after the heading markers.
      {"> \t- item", "item"},
      {"- item", "item"},
      {"* item", "item"},
      {"+ item", "item"},
      {"12. item", "item"},
      {"  3. item", "item"},
      {"1) item", "1) item"},
      {"1.", "1."},
      {"-item", "-item"},
      {"-  two spaces", " two spaces"},
      {"- - nested", "- nested"},
      {"- [x] done", "x done"},
      {"**bold** and __strong__", "bold and strong"},
      {"snake_case", "snakecase"},
      {"2 * 3", "2  3"},
      {"Use `my_var` here", "Use myvar here"},
      {"see [the docs](docs/b.html) now", "see the docs now"},
      {"[a][ref]", "a"},
      {"[a] (b)", "a (b)"},
      {"[text](unclosed", "text"},
      {"[a][unclosed", "a"},
      {"![logo](logo.png)", "logo"},
      {"Wow!![x](y)", "Wowx"},
      {"a!*![x]", "a!x"},
      {"[a](b) and [c](d)", "a and c"},
      {"[*a*](b)", "a"},
      {"[]", ""},
      {"a [ without a closing bracket", "a [ without a closing bracket"},
      {"[a [b] c", "a [b c"},
      {"[my id]: /target", "my id: /target"},
      {"[id] : x", "id : x"},
      {"----", "----"},
      {"***", ""},
      {"   ", ""},
      {"\u3000# Heading", "Heading"},
      {"<span class=\"my_class\">[x]</span>", "<span class=\"myclass\">x</span>"},
  };
  for (const auto& [line, expected] : cases) {
    EXPECT_EQ(markdown_to_text(line).text, std::string(expected) + "\n") << line;
  }
}

struct DocumentCase {
  std::string_view markdown;
  std::string_view text;
  std::optional<std::string_view> title;
};

TEST(MarkdownToText, ConvertsDocuments) {
  const DocumentCase cases[] = {
      {"", "", std::nullopt},
      {"\n", "\n", std::nullopt},
      {"# Guide\n\nA paragraph.\n", "Guide\n\nA paragraph.\n", "Guide"},
      {"# The *best* [guide](x)\n", "The best guide\n", "The *best* [guide](x)"},
      {"# \u00A0Spaced\u3000 \r\n", "Spaced\u3000 \n", "Spaced"},
      // The first qualifying heading decides, even when it is empty.
      {"#  \n# Later\n", "\nLater\n", std::nullopt},
      {"## Second\n# First\n", "Second\nFirst\n", "First"},
      {" # Indented\n#NoSpace\n", "Indented\nNoSpace\n", std::nullopt},
      // The title pass does not know about fences.
      {"```\n# Code title\n```\n", "# Code title\n", "Code title"},
      {"Title\n=====\n", "Title\n=====\n", std::nullopt},
      {"a\n\n\n\nb", "a\n\n\n\nb\n", std::nullopt},
      // Line ends: one carriage return before a line feed goes.
      {"a\r\nb\r\n", "a\nb\n", std::nullopt},
      {"a\r\r\nb\r", "a\r\nb\r\n", std::nullopt},
      // Link reference definitions, indented or not, are dropped.
      {"[id]: /target\n   [id]: /target\n\t[x]:y\nkept\n", "kept\n", std::nullopt},
      // Fenced code is copied verbatim; fences are recognised by their first
      // three bytes after the indentation, and either kind closes a block.
      {"```python\n  a*b_c `d` [e](f)\n~~~\nx_y\n", "  a*b_c `d` [e](f)\nxy\n", std::nullopt},
      {"  ~~~~\n> *q*\n   ```\n", "> *q*\n", std::nullopt},
      {"``\n*x*\n", "\nx\n", std::nullopt},
      {"```\n[id]: /target\n", "[id]: /target\n", std::nullopt},
      {"```\r\ncode\r\n", "code\n", std::nullopt},
      // The byte-order mark is no whitespace: no title, and the marker stays.
      {"\xEF\xBB\xBF# Title\nx\n", "\xEF\xBB\xBF# Title\nx\n", std::nullopt},
  };
  for (const DocumentCase& c : cases) {
    const ExtractedText got = markdown_to_text(c.markdown);
    EXPECT_EQ(got.text, c.text) << c.markdown;
    EXPECT_EQ(got.title, c.title ? std::optional<std::string>(*c.title) : std::nullopt) << c.markdown;
  }
}

}  // namespace
}  // namespace sorvane
