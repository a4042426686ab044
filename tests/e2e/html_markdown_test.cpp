// HTML and Markdown files through the whole adapter: the doc records carry
// the converted text and the document's own title, or the file name.

#include <gtest/gtest.h>

#include <string>

#include "support/e2e.hpp"

namespace sorvane::test {
namespace {

TEST(HtmlMarkdown, DocRecordsCarryTextAndTitle) {
  const TempDir config_dir;
  const TempDir corpus;
  // The title's whitespace collapses and &amp; decodes; style and script contents are dropped,
  // &nbsp; becomes a space, and the title text also opens the body text.
  const std::string html =
      "<!DOCTYPE html>\n<html><head><title>\n  Quarterly &amp; Annual\n</title>"
      "<style>body { color: red; }</style><script>if (a < b) go();</script></head>\n"
      "<body><h1>Results</h1>\n<p>Sales&nbsp;rose &lt;10%&gt; in Q1.</p></body></html>\n";
  // &copy; is left as written, and without a title element the title falls back to the file name.
  const std::string htm = "<p>No title here, &copy; 2024</p>";
  // Heading, list and emphasis marks, link targets, code-span backticks and the reference
  // definition are dropped, while the fenced block keeps its indentation and marks; the title
  // keeps the heading's raw *Notes*.
  const std::string md =
      "Intro line\n\n# Release *Notes*\n\n- First [item](a.md)\n2. Second `code_span`\n\n"
      "```\n  keep *this* [x](y)\n```\n[ref]: https://example.com\n";
  // With a byte-order mark before it, # starts no heading, so it stays in the text and no title is
  // taken; the quote mark and underscores go.
  const std::string markdown = "\xEF\xBB\xBF# Not a title\n> quoted _text_\n";
  const std::string empty_title = "<title> </title><p>Body</p>";
  // A rule alone leaves no text, so the file is skipped.
  const std::string rule_only = "***\n";
  set_mtime(corpus.write("a.html", html));
  set_mtime(corpus.write("b.HTM", htm));
  set_mtime(corpus.write("c.md", md));
  set_mtime(corpus.write("d.markdown", markdown));
  set_mtime(corpus.write("e.html", empty_title));
  set_mtime(corpus.write("f.md", rule_only));

  const RunResult run = run_on_folder(config_dir, corpus.path());
  // The size argument is each source's byte length, and extensions are lower-cased as with b.HTM.
  const std::string expected =
      std::string(HELLO_LINE) +
      doc_line("a.html", "Quarterly & Annual Results Sales rose <10%> in Q1.", "Quarterly & Annual",
               FIXED_PUBLISHED, html.size(), "html") +
      doc_line("b.HTM", "No title here, &copy; 2024", "b.HTM", FIXED_PUBLISHED, htm.size(), "htm") +
      doc_line("c.md", "Intro line\n\nRelease Notes\n\nFirst item\nSecond codespan\n\n  keep *this* [x](y)",
               "Release *Notes*", FIXED_PUBLISHED, md.size(), "md") +
      doc_line("d.markdown", "\xEF\xBB\xBF# Not a title\nquoted text", "d.markdown", FIXED_PUBLISHED, markdown.size(),
               "markdown") +
      doc_line("e.html", "Body", "e.html", FIXED_PUBLISHED, empty_title.size(), "html") +
      skip_line("f.md", "no extractable text") + std::string(DONE_LINE);
  EXPECT_EQ(run.out, expected);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
}

}  // namespace
}  // namespace sorvane::test
