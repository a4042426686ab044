/*
 * Tests for load_corpus_spec, each writing TOML into a fresh configuration file through `load`,
 * which puts "CONFIG" in place of a leading file path so that expected messages do not depend on
 * the temporary directory. The cases cover accepted input and failures that are reported in the
 * order the checks run. They also cover UTF-8 refusal before parsing, the five-line layout of
 * parse errors, and system errors for paths that cannot be read.
 */
#include "config/config.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/e2e.hpp"

namespace sorvane {
namespace {

using test::TempDir;

// Loads `toml` written to a fresh configuration file; a failure's message
// has the file's path replaced by "CONFIG".
std::expected<CorpusSpec, std::string> load(std::string_view toml) {
  TempDir dir;
  const std::string path = test::write_config(dir, toml);
  auto loaded = load_corpus_spec(path);
  if (loaded) return loaded;
  std::string message = loaded.error();
  // Only a message that starts with the path is changed, so "/tmp/d/config.toml: no `corpus`"
  // becomes "CONFIG: no `corpus`". Messages without the path, such as "this corpus needs a
  // `path`", pass through unchanged, and the cases below rely on this.
  if (message.compare(0, path.size(), path) == 0) message.replace(0, path.size(), "CONFIG");
  return std::unexpected(message);
}

TEST(LoadCorpusSpec, ReadsPathAndPatternsInFileOrder) {
  // The text starts with a UTF-8 byte-order mark, writes the key as the quoted "path", repeats a
  // pattern, and adds an unknown `cursor` and an [other] table whose `path` is 5. The expectations
  // show that the mark is skipped and quoted keys match bare ones. Patterns keep file order,
  // spaces and duplicates, and keys outside the top level are ignored.
  const auto loaded = load(
      "\xEF\xBB\xBF"
      "corpus = \"notes\"\n\"path\" = \"docs/x\"\ninclude = [\"**/*.md\", \" b \", \"**/*.md\"]\nexclude = "
      "['archive/**']\ncursor = \"c\"\n[other]\npath = 5\n");
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(loaded->path, "docs/x");
  EXPECT_EQ(loaded->include, (std::vector<std::string>{"**/*.md", " b ", "**/*.md"}));
  EXPECT_EQ(loaded->exclude, (std::vector<std::string>{"archive/**"}));
}

TEST(LoadCorpusSpec, EmptyValuesAreAccepted) {
  // An absent `exclude` reads as an empty list, and empty strings count as present.
  const auto loaded = load("corpus = \"\"\npath = \"\"\ninclude = []\n");
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(loaded->path, "");
  EXPECT_TRUE(loaded->include.empty());
  EXPECT_TRUE(loaded->exclude.empty());
}

TEST(LoadCorpusSpec, FailuresInCheckOrder) {
  struct Case {
    std::string toml;
    std::string message;
  };
  // When a file breaks several checks, the first check wins. In "include = 5\nexclude = 6" the
  // message names `include`, and a `corpus` that is not a string counts as missing. A non-list
  // value gets the "is" form, while a list gets the "holds" form with its first non-string
  // element, so ["a", 3, 4] reports 3. Values are echoed in TOML form: 0xff as 255, 5.0 with its
  // decimal, and the dotted key x.w as a nested table.
  const Case cases[] = {
      {"", "CONFIG: no `corpus`"},
      {"corpus = 5\npath = \"x\"", "CONFIG: no `corpus`"},
      {"path = \"x\"", "CONFIG: no `corpus`"},
      {"[corpus]\npath = \"x\"", "CONFIG: no `corpus`"},
      {"corpus = \"c\"", "this corpus needs a `path`"},
      {"corpus = \"c\"\npath = []", "this corpus needs a `path`"},
      {"corpus = \"c\"\npath = \"x\"\ninclude = \"*.md\"", "`include` is \"*.md\", and is a list of strings"},
      {"corpus = \"c\"\npath = \"x\"\ninclude = 5\nexclude = 6", "`include` is 5, and is a list of strings"},
      {"corpus = \"c\"\npath = \"x\"\nexclude = { a = 1, \"b c\" = [true, 1.5] }",
       "`exclude` is { a = 1, \"b c\" = [true, 1.5] }, and is a list of strings"},
      {"corpus = \"c\"\npath = \"x\"\nexclude = [\"a\", 3, 4]", "`exclude` holds 3, and holds strings"},
      {"corpus = \"c\"\npath = \"x\"\ninclude = [\"a\", [\"b\", 2]]\nexclude = [1]",
       "`include` holds [\"b\", 2], and holds strings"},
      {"corpus = \"c\"\npath = \"x\"\ninclude = [{}]", "`include` holds {}, and holds strings"},
      // Members keep the order in which the file writes them.
      {"corpus = \"c\"\npath = \"x\"\ninclude = [{ z = 1, b = { y = 2, x.w = 3 }, a = 4 }]",
       "`include` holds { z = 1, b = { y = 2, x = { w = 3 } }, a = 4 }, and holds strings"},
      {"corpus = \"c\"\npath = \"x\"\ninclude = [{ x = \"q\\\"\\t\" }]",
       "`include` holds { x = \"q\\\"\\t\" }, and holds strings"},
      {"corpus = \"c\"\npath = \"x\"\ninclude = [5.0, 1e300]", "`include` holds 5.0, and holds strings"},
      {"corpus = \"c\"\npath = \"x\"\ninclude = [-inf]", "`include` holds -inf, and holds strings"},
      {"corpus = \"c\"\npath = \"x\"\ninclude = 0xff", "`include` is 255, and is a list of strings"},
      {"corpus = \"c\"\npath = \"x\"\ninclude = 1979-05-27T07:32:00Z",
       "`include` is 1979-05-27T07:32:00Z, and is a list of strings"},
      {"corpus = \"c\"\npath = \"x\"\ninclude = [1979-05-27, 07:32:00]",
       "`include` holds 1979-05-27, and holds strings"},
      {"corpus = \"c\"\npath = \"x\"\ninclude = false", "`include` is false, and is a list of strings"},
  };
  for (const auto& c : cases) {
    const auto loaded = load(c.toml);
    // ASSERT_FALSE ends the whole test at the first case that loads, and the streamed TOML shows
    // which case it was.
    ASSERT_FALSE(loaded) << c.toml;
    EXPECT_EQ(loaded.error(), c.message) << c.toml;
  }
}

TEST(LoadCorpusSpec, BytesThatAreNotUtf8AreRefusedBeforeParsing) {
  // Each input holds bytes that are not valid UTF-8, one of them only inside a comment, so the
  // check covers the raw file before any TOML parsing. The explicit lengths keep the embedded NUL
  // bytes, which a plain literal would cut off.
  for (const std::string& toml : {std::string("\xFF\xFE" "c\0o\0", 6), std::string("\xFE\xFF\0c", 4),
                                 std::string("corpus = \"\xC3\x28\"\n"), std::string("# \xED\xA0\x80\n")}) {
    const auto loaded = load(toml);
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error(), "CONFIG: stream did not contain valid UTF-8");
  }
}

TEST(LoadCorpusSpec, ParseErrorsComeInFiveLines) {
  struct Case {
    std::string toml;
    std::string message;
  };
  const Case cases[] = {
      {"corpus = \"c\"\ncorpus = \"d\"\n",
       "CONFIG: TOML parse error at line 2, column 10\n"
       "  |\n"
       "2 | corpus = \"d\"\n"
       "  |          ^\n"},
      // The column counts characters: three of three bytes each.
      {"path = \"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\" x\n",
       "CONFIG: TOML parse error at line 1, column 14\n"
       "  |\n"
       "1 | path = \"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\" x\n"
       "  |              ^\n"},
      // The end of a file whose last line ends in a line feed lies at the
      // start of the empty line after it.
      {"a = [1, 2\n\n\n",
       "CONFIG: TOML parse error at line 4, column 1\n"
       "  |\n"
       "4 | \n"
       "  | ^\n"},
      {"a = [1,\r\n",
       "CONFIG: TOML parse error at line 2, column 1\n"
       "  |\n"
       "2 | \n"
       "  | ^\n"},
      // Without a final line feed the end lies just past the last character.
      {"a = [1,",
       "CONFIG: TOML parse error at line 1, column 8\n"
       "  |\n"
       "1 | a = [1,\n"
       "  |        ^\n"},
      // The carriage return of a CRLF line end is not part of the line's
      // text; a tab counts as one character.
      {"corpus = \"c\"\r\ncorpus = \"d\"\r\n",
       "CONFIG: TOML parse error at line 2, column 10\n"
       "  |\n"
       "2 | corpus = \"d\"\n"
       "  |          ^\n"},
      {"a =\t= 1\r\n",
       "CONFIG: TOML parse error at line 1, column 5\n"
       "  |\n"
       "1 | a =\t= 1\n"
       "  |     ^\n"},
      // A byte-order mark is not part of the first line.
      {"\xEF\xBB\xBF" "a = = 1",
       "CONFIG: TOML parse error at line 1, column 5\n"
       "  |\n"
       "1 | a = = 1\n"
       "  |     ^\n"},
      {"\n\n\n\n\n\n\n\n\n\nkey = \"open",
       "CONFIG: TOML parse error at line 11, column 12\n"
       "   |\n"
       "11 | key = \"open\n"
       "   |            ^\n"},
  };
  for (const auto& c : cases) {
    const auto loaded = load(c.toml);
    ASSERT_FALSE(loaded) << c.toml;
    // The fifth line is the parser's own description; check the layout
    // around it.
    const std::string& message = loaded.error();
    ASSERT_GE(message.size(), c.message.size()) << message;
    EXPECT_EQ(message.substr(0, c.message.size()), c.message);
    const std::string description = message.substr(c.message.size());
    ASSERT_FALSE(description.empty()) << message;
    // The rest must be exactly one line: the first '\n' is also the last character, so an empty or
    // multi-line description fails.
    EXPECT_EQ(description.find('\n'), description.size() - 1) << message;
  }
}

TEST(LoadCorpusSpec, UnreadableFileGivesTheSystemError) {
  TempDir dir;
  // The message is the path, the system's text for the failure, and its error code in "(os error
  // N)" form.
  const auto missing = load_corpus_spec(dir.path("absent.toml"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), dir.path("absent.toml") + ": No such file or directory (os error 2)");
  const auto directory = load_corpus_spec(dir.path());
  ASSERT_FALSE(directory);
  // A directory opens but cannot be read as a file, so it fails with the system error rather than
  // a parse error.
  EXPECT_EQ(directory.error(), dir.path() + ": Is a directory (os error 21)");
}

}  // namespace
}  // namespace sorvane
