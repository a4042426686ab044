// The content lexer on its own: token kinds and values, damaged input, data
// that arrives in pieces split anywhere, inline images and the bound on the
// size of a token.
#include "pdf/lexer.hpp"

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace sorvane::pdf {
namespace {

// Each token as "kind:value", the kinds abbreviated.
class Collector final : public Lexer::Handler {
 public:
  // The handler keeps the lexer so that, in the middle of a feed, it can switch the lexer to
  // reading inline image data.
  explicit Collector(Lexer& lexer) : lexer_(lexer) {}
  void token(TokenKind kind, std::string_view value) override {
    // The array is indexed by the numeric value of TokenKind, so its order has to follow that
    // enum's order.
    static constexpr const char* NAMES[] = {"int", "real", "str", "name", "word", "bool", "null", "[",
                                            "]",   "<<",   ">>",  "{",    "}",    "image", "bad"};
    tokens.push_back(std::string(NAMES[static_cast<int>(kind)]) + ":" + std::string(value));
    // The lexer cannot tell on its own that bytes after ID are image data, so the handler tells it
    // here; the inline image tests depend on this call.
    if (kind == TokenKind::word && value == "ID") lexer_.expect_inline_image();
  }
  std::vector<std::string> tokens;

 private:
  Lexer& lexer_;
};

// The tokens of `data` fed in pieces of `piece` bytes (all at once if 0).
std::vector<std::string> lex(std::string_view data, std::size_t piece = 0, std::size_t max_token = 1 << 20) {
  Lexer lexer(max_token, max_token);
  Collector collector(lexer);
  // A piece longer than the data makes the loop below feed everything in one call.
  if (piece == 0) piece = data.size() + 1;
  for (std::size_t at = 0; at < data.size(); at += piece) lexer.feed(data.substr(at, piece), collector);
  // `finish` reports a token still open at the end of the data, which is how the end-of-data cases
  // produce "bad:".
  lexer.finish(collector);
  return collector.tokens;
}

using Tokens = std::vector<std::string>;

TEST(Lexer, TokensAndTheirValues) {
  struct Case {
    const char* what;
    std::string_view input;
    Tokens expected;
  };
  // Malformed numbers such as 1.2.3 and 1e5 become words, while leading zeros and signs stay
  // integers. An odd hex digit count pads the last digit with 0, so <616> reads as 61 60, "a`".
  // Octal escapes take at most three digits, and a backslash before a line end removes both. In
  // literal strings, CR LF and a lone CR each become LF.
  const Case cases[] = {
      {"numbers", "1 -2 +3 4. -.5 .5 1.2.3 - . 1e5 007",
       {"int:1", "int:-2", "int:+3", "real:4.", "real:-.5", "real:.5", "word:1.2.3", "word:-", "word:.", "word:1e5",
        "int:007"}},
      {"keywords", "true false null Tj T* '", {"bool:true", "bool:false", "null:null", "word:Tj", "word:T*", "word:'"}},
      {"delimiters end words, digits do not", "1 0 0 1 0 0cm/F1 12Tf(a)Tj[<61>]TJ",
       {"int:1", "int:0", "int:0", "int:1", "int:0", "word:0cm", "name:/F1", "word:12Tf", "str:a", "word:Tj", "[:",
        "str:a", "]:", "word:TJ"}},
      {"names", "/A#42 /A#4 /A#G /A#00 /", {"name:/AB", std::string("name:/A\0" "4", 9), std::string("name:/A\0G", 9),
                                            "bad:/A#00", "name:/"}},
      {"literal strings", "(a(b)c) (\\n\\r\\t\\b\\f\\(\\)\\\\\\q) (\\101\\0612\\7x) (a\\\nb) (a\r\nb\rc)",
       {"str:a(b)c", "str:\n\r\t\b\f()\\q", "str:A12\ax", "str:ab", "str:a\nb\nc"}},
      {"hex strings", "<61 62> <616> <> <6x>", {"str:ab", "str:a`", "str:", "bad:", "bad:"}},
      {"dictionaries and braces", "<< /A 1 >> { }", {"<<:", "name:/A", "int:1", ">>:", "{:", "}:"}},
      {"comments", "1 % (ignored) 2\n3 %\r4", {"int:1", "int:3", "int:4"}},
      {"stray closers", ") > a", {"bad:", "bad:", "word:a"}},
      {"end of data", "a /b (c", {"word:a", "name:/b", "bad:"}},
      {"a comment at the end", "1 % no line end", {"int:1", "bad:"}},
      {"null bytes and vertical tabs are white space", std::string_view("1\0\v2", 4), {"int:1", "int:2"}},
  };
  for (const Case& c : cases) EXPECT_EQ(lex(c.input), c.expected) << c.what;
}

TEST(Lexer, DataSplitAnywhereGivesTheSameTokens) {
  const std::string data =
      "q 1 0 0 1 72 720 cm BT /F#31 12 Tf [(a\\(b) -250 <6364 65>] TJ (x\\101y\r\nz) ' % note\n"
      "<< /K [1 2.5] >> BDC EMC BI /W 4 /H 1 ID \x01\x02\x03\x04 EI Q";
  const Tokens whole = lex(data);
  // Pinning the count catches a change that drops or merges tokens before the piecewise
  // comparisons run.
  ASSERT_EQ(whole.size(), 38u);
  // Every piece size from 1 byte up is tried, so every split point in the data is tested,
  // including splits inside escapes, comments and the image data.
  for (std::size_t piece = 1; piece < data.size(); ++piece) EXPECT_EQ(lex(data, piece), whole) << piece;
}

TEST(Lexer, InlineImagesArePassedOver) {
  struct Case {
    const char* what;
    std::string_view input;
    Tokens expected;
  };
  // EI ends the image only as a separate word that is not followed by binary bytes; without a
  // qualifying EI the data runs to the end and is reported bad.
  const Case cases[] = {
      {"plain", "BI /W 2 ID \x01\x02 EI Q", {"word:BI", "name:/W", "int:2", "word:ID", "image:", "word:EI", "word:Q"}},
      {"EI inside a word is data", "ID xEIy EI Q", {"word:ID", "image:", "word:EI", "word:Q"}},
      {"an EI followed by binary data is data",
       "ID ab EI \x80\x81 EI Q", {"word:ID", "image:", "word:EI", "word:Q"}},
      {"no EI runs to the end", "ID abc", {"word:ID", "bad:"}},
      {"an EI just before the end", "ID ab EI", {"word:ID", "image:", "word:EI"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lex(c.input), c.expected) << c.what;
    for (std::size_t piece = 1; piece < c.input.size(); ++piece) EXPECT_EQ(lex(c.input, piece), c.expected) << c.what;
  }
}

// Pieces of 3 bytes make each over-long token cross several feeds before its end is found.
TEST(Lexer, TokensBeyondTheBoundAreBad) {
  // A bound of 8 bytes: longer tokens are read to their end and reported
  // bad, and the tokens after them are read as usual.
  EXPECT_EQ(lex("(12345678) (123456789) /abcdefg /abcdefgh 12345678 123456789 x", 3, 8),
            (Tokens{"str:12345678", "bad:", "name:/abcdefg", "bad:", "int:12345678", "bad:", "word:x"}));
  // Inline image data beyond the bound ends at the next EI.
  EXPECT_EQ(lex("ID " + std::string(20, '\x01') + " EI Q", 4, 8), (Tokens{"word:ID", "image:", "word:EI", "word:Q"}));
}

}  // namespace
}  // namespace sorvane::pdf
