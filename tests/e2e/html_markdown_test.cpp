// HTML and Markdown files through the whole adapter: the doc records carry
// the converted text and the document's own title, or the file name.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <string>
#include <string_view>

#include "support/e2e.hpp"

namespace sorvane::test {
namespace {

// 2024-03-05T14:07:09Z
constexpr std::time_t PUBLISHED_SECONDS = 1709647629;

// Writes `bytes` to `relative` in `dir` and sets its modification time.
void write_dated(const TempDir& dir, std::string_view relative, std::string_view bytes) {
  const std::string path = dir.write(relative, bytes);
  const timespec times[2] = {{PUBLISHED_SECONDS, 0}, {PUBLISHED_SECONDS, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

std::string doc_line(std::string_view address, std::string_view text, std::string_view title,
                     std::size_t bytes, std::string_view extension) {
  return "{\"t\":\"doc\",\"address\":" + json_string(address) + ",\"text\":" + json_string(text) +
         ",\"title\":" + json_string(title) + ",\"published\":\"2024-03-05T14:07:09Z\",\"extra\":{\"bytes\":" +
         std::to_string(bytes) + ",\"extension\":" + json_string(extension) + "}}\n";
}

TEST(HtmlMarkdown, DocRecordsCarryTextAndTitle) {
  const TempDir config_dir;
  const TempDir corpus;
  const std::string html =
      "<!DOCTYPE html>\n<html><head><title>\n  Quarterly &amp; Annual\n</title>"
      "<style>body { color: red; }</style><script>if (a < b) go();</script></head>\n"
      "<body><h1>Results</h1>\n<p>Sales&nbsp;rose &lt;10%&gt; in Q1.</p></body></html>\n";
  const std::string htm = "<p>No title here, &copy; 2024</p>";
  const std::string md =
      "Intro line\n\n# Release *Notes*\n\n- First [item](a.md)\n2. Second `code_span`\n\n"
      "```\n  keep *this* [x](y)\n```\n[ref]: https://example.com\n";
  const std::string markdown = "\xEF\xBB\xBF# Not a title\n> quoted _text_\n";
  const std::string empty_title = "<title> </title><p>Body</p>";
  const std::string rule_only = "***\n";
  write_dated(corpus, "a.html", html);
  write_dated(corpus, "b.HTM", htm);
  write_dated(corpus, "c.md", md);
  write_dated(corpus, "d.markdown", markdown);
  write_dated(corpus, "e.html", empty_title);
  write_dated(corpus, "f.md", rule_only);

  const RunResult run = run_on_folder(config_dir, corpus.path());
  const std::string expected =
      std::string(HELLO_LINE) +
      doc_line("a.html", "Quarterly & Annual Results Sales rose <10%> in Q1.", "Quarterly & Annual",
               html.size(), "html") +
      doc_line("b.HTM", "No title here, &copy; 2024", "b.HTM", htm.size(), "htm") +
      doc_line("c.md", "Intro line\n\nRelease Notes\n\nFirst item\nSecond codespan\n\n  keep *this* [x](y)",
               "Release *Notes*", md.size(), "md") +
      doc_line("d.markdown", "\xEF\xBB\xBF# Not a title\nquoted text", "d.markdown", markdown.size(),
               "markdown") +
      doc_line("e.html", "Body", "e.html", empty_title.size(), "html") +
      "{\"t\":\"skip\",\"address\":\"f.md\",\"reason\":\"no extractable text\"}\n" + std::string(DONE_LINE);
  EXPECT_EQ(run.out, expected);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
}

}  // namespace
}  // namespace sorvane::test
