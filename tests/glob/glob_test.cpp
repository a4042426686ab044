/*
 * Tests glob_match on slash-separated addresses. "*" and "?" stay within one segment, and "**"
 * spans whole segments. Matching is case-sensitive. Brackets and backslashes are literal, and
 * invalid UTF-8 reads as U+FFFD. Later tests check that pathological patterns still finish.
 */
#include "glob/glob.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace sorvane {
namespace {

// One pattern with the addresses it must match and those it must miss.
struct Row {
  std::string pattern;
  std::vector<std::string> matches;
  std::vector<std::string> misses;
};

// Covers a bare name, an extension, nested paths, a two-byte character and a bracketed literal. It
// is the match list for the "**" rows and the miss list for the empty pattern.
const std::vector<std::string> kSample = {"a", "a.pdf", "docs/a.txt", "x/y/z/w.md", "\xc3\xa9", "[ab].txt"};

TEST(GlobMatch, PatternTable) {
  const std::vector<Row> rows = {
      {"*.pdf", {"a.pdf", ".pdf"}, {"docs/a.pdf", "a.pdf.txt"}},
      {"**/*.pdf", {"a.pdf", "docs/a.pdf", "docs/x/a.pdf"}, {"a.pdf.txt"}},
      {"docs", {"docs"}, {"docs/a.txt"}},
      {"docs/*", {"docs/a.txt"}, {"docs/x/a.txt", "docs"}},
      {"docs/**", {"docs/a.txt", "docs/x/a.txt", "docs"}, {"docsx/a.txt"}},
      {"**", kSample, {}},
      {"**/**", kSample, {}},
      {"**/**/**", kSample, {}},
      {"a/**/b.txt", {"a/b.txt", "a/x/b.txt", "a/x/y/b.txt"}, {"b.txt", "a/b.txt/c"}},
      {"?.txt", {"a.txt", "\xc3\xa9.txt", "\xef\xbf\xbd.txt"}, {"ab.txt", ".txt"}},
      {"*.PDF", {"A.PDF"}, {"a.pdf"}},
      {"[ab].txt", {"[ab].txt"}, {"a.txt"}},
      {"a**b", {"ab", "axxb"}, {"a/x/b"}},
      {"***", {"a", "a.pdf", "\xc3\xa9"}, {"docs/a.txt", "x/y/z/w.md"}},
      {"/docs/a.txt", {}, {"docs/a.txt"}},
      {"docs/", {}, {"docs", "docs/a.txt"}},
      {"", {}, kSample},
      {"\\*.txt", {"\\a.txt", "\\.txt"}, {"a.txt", "x/\\a.txt"}},
      {"*a*b*c", {"abc", "xaybzc", "aabbcc", "abcabc"}, {"acb", "ab"}},
      {"a*", {"a", "abc"}, {"ba"}},
      {"*", {"a", "a.pdf"}, {"docs/a.txt"}},
      {"?", {"a", "\xf0\x9f\x98\x80"}, {"ab"}},
      {"**/a", {"a", "x/a", "x/y/a"}, {"a/x"}},
      {"a/**", {"a", "a/b", "a/b/c"}, {"b/a"}},
      {"a/**/**/b", {"a/b", "a/x/b", "a/x/y/b"}, {"a/x"}},
      {"**/x/**/y", {"x/y", "a/x/b/y", "x/x/y"}, {"y/x", "x/y/z"}},
      {"*/", {}, {"a"}},
  };
  for (const auto& row : rows) {
    for (const auto& address : row.matches) EXPECT_TRUE(glob_match(row.pattern, address)) << row.pattern << " vs " << address;
    for (const auto& address : row.misses) EXPECT_FALSE(glob_match(row.pattern, address)) << row.pattern << " vs " << address;
  }
}

// A star in the address is an ordinary character, which "*" can consume.
TEST(GlobMatch, AStarMatchesALiteralStarToo) {
  EXPECT_TRUE(glob_match("a*", "a*"));
  EXPECT_TRUE(glob_match("*", "*"));
  // "?" needs exactly one character, so it cannot match an empty tail.
  EXPECT_FALSE(glob_match("a?", "a"));
}

TEST(GlobMatch, HostileInputsAnswerWithoutFault) {
  // Invalid UTF-8 on either side, long runs of stars, and a deep chain of
  // "**" segments against a deep address.
  EXPECT_TRUE(glob_match("?", "\xff"));
  // Both bytes decode to U+FFFD and so compare equal.
  EXPECT_TRUE(glob_match("\xff", "\xfe"));  // both read as U+FFFD
  EXPECT_TRUE(glob_match("\xe2\x82", "\xe2\x82"));
  const std::string stars(5000, '*');
  // 5000 stars before "b" must still find the final "b" after 5000 a's.
  EXPECT_TRUE(glob_match(stars + "b", std::string(5000, 'a') + "b"));
  EXPECT_FALSE(glob_match(stars + "b", std::string(5000, 'a')));
  std::string many_doubles;
  for (int i = 0; i < 100000; ++i) many_doubles += "**/";
  many_doubles += "z";
  std::string deep;
  for (int i = 0; i < 200; ++i) deep += "d/";
  EXPECT_TRUE(glob_match(many_doubles, deep + "z"));
  EXPECT_FALSE(glob_match(many_doubles, deep + "y"));
}

TEST(GlobMatch, SeveralDoubleStarsBetweenSegmentsStayPolynomial) {
  // Each "**" may start at any of the address segments; retried naively,
  // fifteen of them against a hundred segments never finish.
  std::string pattern;
  // Each repetition adds a "**" segment and an "a*" segment.
  for (int i = 0; i < 15; ++i) pattern += "**/a*/";
  std::string address;
  for (int i = 0; i < 100; ++i) address += "a/";
  // Every segment but the last can be covered, yet "x" never matches the final "b".
  EXPECT_FALSE(glob_match(pattern + "x", address + "b"));
  EXPECT_TRUE(glob_match(pattern + "b", address + "b"));
  // Fifteen "a*" segments need at least fifteen address segments, but "a/a/b" has only two before
  // "b".
  EXPECT_FALSE(glob_match(pattern + "b", "a/a/b"));
}

}  // namespace
}  // namespace sorvane
