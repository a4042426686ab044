// An incremental lexer for PDF content streams and other PostScript-like
// data (ISO 32000-1 §7.2): it is fed the data in chunks of any size, split
// anywhere, and reports each token as soon as its last byte has arrived.
// It keeps only the token being read, so its memory is bounded by the
// largest token, and a token is never allowed to grow beyond a fixed bound:
// a longer one is read to its end and reported as bad, its bytes dropped.
//
// The token rules are those of qpdf's tokenizer, which this lexer replaces
// for content streams: the same token kinds, the same values (strings and
// names decoded, everything else as written) and the same treatment of
// damaged input, with one exception: an octal escape of one or two digits
// in a literal string does not swallow the character that ends it.
//
// Inline image data (§8.9.7) cannot be told from its delimiters alone; the
// caller, which knows where an ID operator stands, asks for it with
// expect_inline_image, and the lexer then passes the data over as one
// token, ending it where qpdf's tokenizer does.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace sorvane::pdf {

enum class TokenKind : unsigned char {
  integer,
  real,
  string,       // literal or hexadecimal; the value is the decoded bytes
  name,         // the value is the decoded name with its leading slash
  word,         // an operator or other bare keyword
  boolean,      // true or false
  null,
  array_open,   // [
  array_close,  // ]
  dict_open,    // <<
  dict_close,   // >>
  brace_open,   // {
  brace_close,  // }
  inline_image, // the data of an inline image; the value is empty
  bad,          // damaged input, or a token beyond the size bound
};

class Lexer {
 public:
  // Receives the tokens. The value stays valid only during the call.
  class Handler {
   public:
    virtual void token(TokenKind kind, std::string_view value) = 0;

   protected:
    ~Handler() = default;
  };

  // The default bounds: the largest token kept whole, and the most inline
  // image data kept while its end is looked for. A string's glyphs take
  // some 64 bytes each once shown, hence its smaller bound.
  static constexpr std::size_t DEFAULT_MAX_TOKEN = std::size_t{256} << 10;
  static constexpr std::size_t DEFAULT_MAX_INLINE = std::size_t{4} << 20;

  explicit Lexer(std::size_t max_token = DEFAULT_MAX_TOKEN, std::size_t max_inline = DEFAULT_MAX_INLINE)
      : max_token_(max_token), max_inline_(max_inline) {}

  // Reads the next piece of the data.
  void feed(std::string_view data, Handler& handler);
  // The end of the data: a token still open is completed or reported bad,
  // and the lexer is ready for new data.
  void finish(Handler& handler);

  // Called from Handler::token for the word ID of an inline image: the one
  // white-space byte after it is skipped and the image data, up to its EI,
  // comes as one inline_image token.
  void expect_inline_image() { inline_requested_ = true; }

  // Offset, counted from the first byte fed, of the next byte to be read.
  // Inside Handler::token it is where the reported token ends.
  [[nodiscard]] std::size_t position() const { return position_; }

  // Called from Handler::token: no further token is read; feed and finish
  // return at once from then on.
  void halt() { halted_ = true; }

 private:
  enum class State : unsigned char {
    between,
    comment,
    literal,
    name,
    name_hex1,
    name_hex2,
    string,
    string_escape,
    string_octal,
    string_after_cr,
    less,
    greater,
    hex,
    hex2,
    inline_separator,  // the byte after ID
    inline_data,       // collecting the image data and looking for its end
    inline_skip,       // image data beyond the bound: passed over up to the next EI
  };

  // Lexes `data` until its end or until the data of an inline image begins;
  // returns how many bytes it consumed.
  std::size_t scan(std::string_view data, Handler& handler);
  // Lexes all of `data`, inline images included.
  void lex(std::string_view data, Handler& handler);
  // Takes inline image data from the front of `data`; returns how much it
  // used. When the image ends, bytes read beyond it that came from before
  // `data` are left in older_ to be lexed ahead of the rest of `data`.
  std::size_t collect_inline(std::string_view data, Handler& handler);
  void emit(TokenKind kind, Handler& handler);
  void emit_literal(Handler& handler);
  void append(std::string_view bytes);
  void append(char c);
  void start_inline_image();

  // Inline image data: where it ends within inline_ (its length), if that
  // can be told yet. `at_end` says that no more data follows.
  [[nodiscard]] std::optional<std::size_t> find_inline_end(bool at_end);
  // Reports the image and clears the inline state.
  void end_inline_image(Handler& handler);
  // Where the data must end once the bound is reached without a decision,
  // if anywhere yet; else the lexer passes over the data from now on.
  [[nodiscard]] std::optional<std::size_t> give_up_inline();
  // The qpdf check of an EI candidate: the ten tokens after `from` must be
  // plausible content. Reports whether they are, or that more data is
  // needed, and where the tokens it read end.
  enum class Verdict : unsigned char { good, bad, more };
  [[nodiscard]] std::pair<Verdict, std::size_t> check_after(std::size_t from, bool at_end) const;
  std::size_t skip_inline(std::string_view data, Handler& handler);

  std::size_t max_token_;
  std::size_t max_inline_;
  State state_ = State::between;
  std::string value_;         // the token being read
  bool overflow_ = false;     // the token outgrew max_token_
  bool bad_name_ = false;     // the name holds #00
  int depth_ = 0;             // open parentheses of a literal string
  int code_ = 0;              // a character code being read
  int digits_ = 0;            // octal digits read
  char hex_digit_ = 0;        // the first digit after # in a name
  bool inline_requested_ = false;
  bool halted_ = false;
  std::size_t position_ = 0;

  // Inline image data read so far, from the byte after the separator; the
  // next place to look for its EI; the last EI that failed the check.
  std::string inline_;
  std::size_t search_from_ = 0;
  std::optional<std::size_t> last_candidate_;
  int skip_match_ = 0;  // inline_skip: how much of "EI" was just seen
  std::string older_;
};

}  // namespace sorvane::pdf
