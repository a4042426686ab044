#include "pdf/lexer.hpp"

#include <algorithm>
#include <array>

namespace sorvane::pdf {
namespace {

// Character classes of ISO 32000-1 §7.2.2, as qpdf reads them: the null
// byte and vertical tab count as white space, and every white-space byte
// also ends a token.
constexpr unsigned char SPACE = 1;
constexpr unsigned char DELIMITER = 2;

constexpr std::array<unsigned char, 256> make_classes() {
  std::array<unsigned char, 256> classes{};
  for (const char c : {' ', '\n', '\r', '\t', '\f', '\v', '\0'}) {
    classes[static_cast<unsigned char>(c)] = SPACE | DELIMITER;
  }
  for (const char c : {'/', '(', ')', '{', '}', '<', '>', '[', ']', '%'}) {
    classes[static_cast<unsigned char>(c)] = DELIMITER;
  }
  return classes;
}
constexpr std::array<unsigned char, 256> CLASSES = make_classes();

bool is_space(char c) { return (CLASSES[static_cast<unsigned char>(c)] & SPACE) != 0; }
bool is_delimiter(char c) { return (CLASSES[static_cast<unsigned char>(c)] & DELIMITER) != 0; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The kind of a bare token: a number when it is one in PDF syntax (an
// optional sign, then digits with at most one period among or around
// them), a boolean or null by its keyword, and otherwise a word.
TokenKind classify(std::string_view raw) {
  std::size_t i = 0;
  const std::size_t n = raw.size();
  if (i < n && (raw[i] == '+' || raw[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < n && is_digit(raw[i])) ++i, ++digits;
  if (i == n) {
    if (digits > 0) return TokenKind::integer;
  } else if (raw[i] == '.') {
    ++i;
    while (i < n && is_digit(raw[i])) ++i, ++digits;
    if (i == n && digits > 0) return TokenKind::real;
  }
  if (raw == "true" || raw == "false") return TokenKind::boolean;
  if (raw == "null") return TokenKind::null;
  return TokenKind::word;
}

// Inline image data is collected in steps of at least this many bytes, so
// that the data read beyond the image's end stays small.
constexpr std::size_t INLINE_STEP = 4096;

// How many tokens after an EI must look like content for it to end the
// image; qpdf's rule.
constexpr int TOKENS_CHECKED = 10;

// Empties `buffer`, giving its memory back when it is large: a lexer keeps
// no more than that between tokens, however large a token was.
void release(std::string& buffer) {
  constexpr std::size_t KEPT = std::size_t{64} << 10;
  if (buffer.capacity() > KEPT) {
    std::string().swap(buffer);
  } else {
    buffer.clear();
  }
}

}  // namespace

void Lexer::append(std::string_view bytes) {
  if (overflow_) return;
  if (bytes.size() > max_token_ - value_.size()) {
    overflow_ = true;
    value_.clear();
    return;
  }
  value_.append(bytes);
}

void Lexer::append(char c) { append(std::string_view(&c, 1)); }

void Lexer::emit(TokenKind kind, Handler& handler) {
  if (overflow_) kind = TokenKind::bad;
  state_ = State::between;
  handler.token(kind, value_);
  release(value_);
  overflow_ = false;
  bad_name_ = false;
  if (inline_requested_) {
    inline_requested_ = false;
    state_ = State::inline_separator;
  }
}

void Lexer::emit_literal(Handler& handler) { emit(classify(value_), handler); }

std::size_t Lexer::scan(std::string_view data, Handler& handler) {
  const std::size_t base = position_;
  const std::size_t n = data.size();
  std::size_t i = 0;
  // Marks the end of the token about to be reported.
  const auto at = [&](std::size_t end) { position_ = base + end; };
  while (i < n && !halted_) {
    switch (state_) {
      case State::between: {
        while (i < n && is_space(data[i])) ++i;
        if (i == n) break;
        const char c = data[i++];
        switch (c) {
          case '%':
            state_ = State::comment;
            break;
          case '(':
            depth_ = 1;
            state_ = State::string;
            break;
          case '<':
            state_ = State::less;
            break;
          case '>':
            state_ = State::greater;
            break;
          case ')':
            at(i);
            emit(TokenKind::bad, handler);
            break;
          case '[':
            at(i);
            emit(TokenKind::array_open, handler);
            break;
          case ']':
            at(i);
            emit(TokenKind::array_close, handler);
            break;
          case '{':
            at(i);
            emit(TokenKind::brace_open, handler);
            break;
          case '}':
            at(i);
            emit(TokenKind::brace_close, handler);
            break;
          case '/':
            value_ = "/";
            state_ = State::name;
            break;
          default:
            value_ = c;
            state_ = State::literal;
            break;
        }
        break;
      }
      case State::comment: {
        std::size_t j = i;
        while (j < n && data[j] != '\n' && data[j] != '\r') ++j;
        if (j < n) {
          state_ = State::between;
          ++j;
        }
        i = j;
        break;
      }
      case State::literal: {
        std::size_t j = i;
        while (j < n && !is_delimiter(data[j])) ++j;
        append(data.substr(i, j - i));
        i = j;
        if (j < n) {
          at(i);
          emit_literal(handler);
        }
        break;
      }
      case State::name: {
        std::size_t j = i;
        while (j < n && !is_delimiter(data[j]) && data[j] != '#') ++j;
        append(data.substr(i, j - i));
        i = j;
        if (j == n) break;
        if (data[j] == '#') {
          ++i;
          state_ = State::name_hex1;
        } else {
          at(i);
          emit(bad_name_ ? TokenKind::bad : TokenKind::name, handler);
        }
        break;
      }
      case State::name_hex1: {
        // A # not followed by two hexadecimal digits is kept as a null
        // byte, qpdf's marker for it, and the byte after it is read again.
        const int v = hex_value(data[i]);
        if (v >= 0) {
          code_ = 16 * v;
          hex_digit_ = data[i++];
          state_ = State::name_hex2;
        } else {
          append('\0');
          state_ = State::name;
        }
        break;
      }
      case State::name_hex2: {
        const int v = hex_value(data[i]);
        if (v >= 0) {
          ++i;
          code_ += v;
          if (code_ == 0) {
            // #00 is not allowed in a name: the token is bad.
            append("#00");
            bad_name_ = true;
          } else {
            append(static_cast<char>(code_));
          }
        } else {
          append('\0');
          append(hex_digit_);
        }
        state_ = State::name;
        break;
      }
      case State::string: {
        std::size_t j = i;
        while (j < n && data[j] != '\\' && data[j] != '(' && data[j] != ')' && data[j] != '\r') ++j;
        append(data.substr(i, j - i));
        i = j;
        if (j == n) break;
        switch (data[i++]) {
          case '\\':
            state_ = State::string_escape;
            break;
          case '(':
            ++depth_;
            append('(');
            break;
          case ')':
            if (--depth_ == 0) {
              at(i);
              emit(TokenKind::string, handler);
            } else {
              append(')');
            }
            break;
          default:
            // §7.3.4.2: an end of line in a string reads as a line feed.
            append('\n');
            state_ = State::string_after_cr;
            break;
        }
        break;
      }
      case State::string_escape: {
        const char c = data[i++];
        state_ = State::string;
        switch (c) {
          case 'n':
            append('\n');
            break;
          case 'r':
            append('\r');
            break;
          case 't':
            append('\t');
            break;
          case 'b':
            append('\b');
            break;
          case 'f':
            append('\f');
            break;
          case '\n':
            break;
          case '\r':
            state_ = State::string_after_cr;
            break;
          default:
            if (c >= '0' && c <= '7') {
              code_ = c - '0';
              digits_ = 1;
              state_ = State::string_octal;
            } else {
              // A backslash before any other byte is dropped.
              append(c);
            }
            break;
        }
        break;
      }
      case State::string_octal: {
        // Up to three octal digits; high-order overflow is ignored. A
        // shorter escape ends at the first other byte, which is then read
        // as part of the string.
        const char c = data[i];
        if (c >= '0' && c <= '7') {
          ++i;
          code_ = 8 * code_ + (c - '0');
          if (++digits_ < 3) break;
        }
        append(static_cast<char>(code_ % 256));
        state_ = State::string;
        break;
      }
      case State::string_after_cr:
        state_ = State::string;
        if (data[i] == '\n') ++i;
        break;
      case State::less:
        if (data[i] == '<') {
          at(++i);
          emit(TokenKind::dict_open, handler);
        } else {
          state_ = State::hex;
        }
        break;
      case State::greater:
        if (data[i] == '>') {
          at(++i);
          emit(TokenKind::dict_close, handler);
        } else {
          // A lone > is bad; the byte after it starts the next token.
          at(i);
          emit(TokenKind::bad, handler);
        }
        break;
      case State::hex:
      case State::hex2:
        while (i < n && (state_ == State::hex || state_ == State::hex2)) {
          const char c = data[i++];
          const int v = hex_value(c);
          if (v >= 0) {
            if (state_ == State::hex) {
              code_ = 16 * v;
              state_ = State::hex2;
            } else {
              append(static_cast<char>(code_ + v));
              state_ = State::hex;
            }
          } else if (c == '>') {
            // An odd number of digits reads as if a 0 followed (§7.3.4.3).
            if (state_ == State::hex2) append(static_cast<char>(code_));
            at(i);
            emit(TokenKind::string, handler);
          } else if (!is_space(c)) {
            at(i);
            emit(TokenKind::bad, handler);
          }
        }
        break;
      case State::inline_separator:
        // The single white-space byte after ID, whatever it is.
        ++i;
        state_ = State::inline_data;
        inline_.clear();
        search_from_ = 0;
        last_candidate_.reset();
        break;
      case State::inline_data:
      case State::inline_skip:
        position_ = base + i;
        return i;
    }
  }
  position_ = base + i;
  return i;
}

void Lexer::lex(std::string_view data, Handler& handler) {
  // Holds, when an inline image ends, the bytes read beyond it before
  // `data` followed by the rest of `data`.
  std::string joined;
  while (!data.empty() && !halted_) {
    std::size_t used = 0;
    if (state_ == State::inline_data) {
      used = collect_inline(data, handler);
      if (!older_.empty()) {
        joined = std::move(older_) + std::string(data.substr(used));
        older_.clear();
        data = joined;
        continue;
      }
    } else if (state_ == State::inline_skip) {
      used = skip_inline(data, handler);
    } else {
      used = scan(data, handler);
    }
    data.remove_prefix(used);
  }
}

void Lexer::feed(std::string_view data, Handler& handler) { lex(data, handler); }

std::size_t Lexer::collect_inline(std::string_view data, Handler& handler) {
  std::size_t taken = 0;
  for (;;) {
    const std::size_t step =
        std::min({data.size() - taken, max_inline_ - inline_.size(), std::max(INLINE_STEP, inline_.size())});
    inline_.append(data.substr(taken, step));
    taken += step;
    position_ += step;
    std::optional<std::size_t> end = find_inline_end(false);
    if (!end && inline_.size() >= max_inline_) {
      end = give_up_inline();
      if (!end) {
        state_ = State::inline_skip;
        const std::string_view tail = std::string_view(inline_).substr(inline_.size() - std::min<std::size_t>(2, inline_.size()));
        skip_match_ = tail.ends_with("EI") ? 2 : tail.ends_with('E') ? 1 : 0;
        release(inline_);
        return taken;
      }
    }
    if (end) {
      // Bytes read beyond the image are read again as content: those of
      // `data` by handing them back, earlier ones through older_.
      const std::size_t rest = inline_.size() - *end;
      const std::size_t from_data = std::min(rest, taken);
      older_ = inline_.substr(*end, rest - from_data);
      taken -= from_data;
      position_ -= rest;
      end_inline_image(handler);
      return taken;
    }
    if (taken == data.size()) return taken;
  }
}

void Lexer::end_inline_image(Handler& handler) {
  release(inline_);
  search_from_ = 0;
  last_candidate_.reset();
  value_.clear();
  emit(TokenKind::inline_image, handler);
}

std::optional<std::size_t> Lexer::find_inline_end(bool at_end) {
  // qpdf's rule: the data ends before the first EI that stands as a word
  // of its own and is followed by ten tokens that look like content (or by
  // the end of the data, which counts as bad here, as in qpdf); failing
  // that, before the last such EI found.
  const std::string_view data = inline_;
  for (;;) {
    const std::size_t candidate = data.find("EI", search_from_);
    if (candidate == std::string_view::npos) {
      if (at_end) return last_candidate_;
      search_from_ = std::max(search_from_, data.empty() ? 0 : data.size() - 1);
      return std::nullopt;
    }
    if (candidate + 2 == data.size() && !at_end) {
      search_from_ = candidate;
      return std::nullopt;
    }
    if (candidate + 2 < data.size() && !is_delimiter(data[candidate + 2])) {
      search_from_ = candidate + 1;
      continue;
    }
    const auto [verdict, checked_to] = check_after(candidate + 2, at_end);
    if (verdict == Verdict::more) {
      search_from_ = candidate;
      return std::nullopt;
    }
    if (verdict == Verdict::good) return candidate;
    last_candidate_ = candidate;
    search_from_ = checked_to;
  }
}

std::optional<std::size_t> Lexer::give_up_inline() {
  // The next EI standing as a word, unchecked, else the last one that
  // failed the check.
  const std::string_view data = inline_;
  for (std::size_t at = data.find("EI", search_from_); at != std::string_view::npos; at = data.find("EI", at + 1)) {
    if (at + 2 < data.size() && is_delimiter(data[at + 2])) return at;
  }
  return last_candidate_;
}

std::pair<Lexer::Verdict, std::size_t> Lexer::check_after(std::size_t from, bool at_end) const {
  class Checker final : public Handler {
   public:
    explicit Checker(Lexer& lexer) : lexer_(lexer) {}
    void token(TokenKind kind, std::string_view value) override {
      if (kind == TokenKind::bad || (kind == TokenKind::word && !plausible(value))) bad = true;
      end = lexer_.position();
      if (bad || ++count == TOKENS_CHECKED) {
        done = true;
        lexer_.halt();
      }
    }
    bool done = false;
    bool bad = false;
    int count = 0;
    std::size_t end = 0;

   private:
    // Image data read as words shows control bytes or letters mixed with
    // other characters; operators are letters (and *) alone.
    static bool plausible(std::string_view word) {
      bool alpha = false;
      bool other = false;
      for (const char ch : word) {
        if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || ch == '*') {
          alpha = true;
        } else if (static_cast<signed char>(ch) < 32 && !is_space(ch)) {
          return false;
        } else {
          other = true;
        }
      }
      return !(alpha && other);
    }
    Lexer& lexer_;
  };

  Lexer probe(max_token_, max_inline_);
  Checker checker(probe);
  probe.feed(std::string_view(inline_).substr(from), checker);
  if (!checker.done) {
    if (!at_end) return {Verdict::more, 0};
    probe.finish(checker);
    if (!checker.done) {
      // The end of the data before the tenth token.
      checker.bad = true;
      checker.end = inline_.size() - from;
    }
  }
  return {checker.bad ? Verdict::bad : Verdict::good, from + checker.end};
}

std::size_t Lexer::skip_inline(std::string_view data, Handler& handler) {
  for (std::size_t i = 0; i < data.size(); ++i) {
    const char c = data[i];
    if (skip_match_ == 2 && is_delimiter(c)) {
      position_ += i;
      skip_match_ = 0;
      end_inline_image(handler);
      value_ = "EI";
      emit(TokenKind::word, handler);
      return i;
    }
    skip_match_ = c == 'E' ? 1 : (skip_match_ == 1 && c == 'I') ? 2 : 0;
  }
  position_ += data.size();
  return data.size();
}

void Lexer::finish(Handler& handler) {
  while (!halted_) {
    if (state_ == State::inline_data) {
      const std::optional<std::size_t> end = find_inline_end(true);
      if (!end) {
        // No EI at all: the image runs to the end, and is bad.
        release(inline_);
        value_.clear();
        emit(TokenKind::bad, handler);
        break;
      }
      std::string rest = inline_.substr(*end);
      end_inline_image(handler);
      lex(rest, handler);
      continue;
    }
    switch (state_) {
      case State::between:
        break;
      case State::literal:
        emit_literal(handler);
        break;
      case State::name_hex1:
      case State::name_hex2:
      case State::name:
        // The end of the data ends a name as a delimiter would.
        if (state_ != State::name) append('\0');
        if (state_ == State::name_hex2) append(hex_digit_);
        emit(bad_name_ ? TokenKind::bad : TokenKind::name, handler);
        break;
      case State::inline_skip:
        if (skip_match_ == 2) {
          end_inline_image(handler);
          value_ = "EI";
          emit(TokenKind::word, handler);
          break;
        }
        [[fallthrough]];
      default:
        // A comment, string or image left open, or a lone < or >.
        value_.clear();
        emit(TokenKind::bad, handler);
        break;
    }
    break;
  }
  state_ = State::between;
  value_.clear();
  overflow_ = false;
  bad_name_ = false;
  inline_requested_ = false;
  skip_match_ = 0;
}

}  // namespace sorvane::pdf
