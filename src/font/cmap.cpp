/*
 * Parses CMap programs into a CMap and answers lookups from it. A tokenizer splits the PostScript
 * text into tokens. A parser tracks which begin...end block it is in, gathers operands, and hands
 * each finished entry to the CMap's add methods as a code space, a code-to-CID range or a
 * code-to-text destination. Destinations written as a bfrange array go in one by one through
 * begin_array_text and add_array_text as they are read. cid and append_text search the pieces that
 * finish builds, so finish has to run after the last addition. read_code splits bytes into codes
 * by the code space.
 */
#include "font/cmap.hpp"

#include <algorithm>
#include <array>

#include "font/glyph_names.hpp"
#include "font/range_table.hpp"
#include "utf8/utf8.hpp"

namespace sorvane::font {
namespace {

// Whitespace as PDF defines it, which counts NUL and form feed as well as space, tab and the line
// ends.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\0'; }

// Characters that end a name or a bare word without being part of it, so "/abc[" gives the name
// "abc" and then an array opener.
bool is_delimiter(char c) {
  return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' ||
         c == '/' || c == '%';
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

enum class Tok : std::uint8_t { end, number, name, hex, string, array_open, array_close, keyword, other };

struct Token {
  Tok kind = Tok::end;
  std::string_view text;  // name without slash, hex/string contents without delimiters, keyword, number
};

// The PostScript tokens of a CMap program. Dictionaries and procedures come
// out as `other` tokens and are passed over by the parser; unbalanced or
// unterminated constructs end at the end of the input.
class Tokenizer {
 public:
  explicit Tokenizer(std::string_view text) : text_(text) {}

  // Skips whitespace and "%" comments up to the next line end, then reads one token from the first
  // remaining byte. Token text points into the program, so the program must outlive the tokens.
  // Once the input is used up, every call returns end.
  Token next() {
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (is_space(c)) {
        ++pos_;
      } else if (c == '%') {
        while (pos_ < text_.size() && text_[pos_] != '\n' && text_[pos_] != '\r') ++pos_;
      } else {
        break;
      }
    }
    if (pos_ >= text_.size()) return {};
    const std::size_t start = pos_;
    const char c = text_[pos_++];
    switch (c) {
      case '/': {
        while (pos_ < text_.size() && !is_space(text_[pos_]) && !is_delimiter(text_[pos_])) ++pos_;
        return {Tok::name, text_.substr(start + 1, pos_ - start - 1)};
      }
      case '<': {
        if (pos_ < text_.size() && text_[pos_] == '<') {
          ++pos_;
          return {Tok::other, text_.substr(start, 2)};
        }
        // Whitespace inside a hex string stays in the token text, and hex_bytes skips it later.
        const std::size_t close = text_.find('>', pos_);
        const std::size_t end = close == std::string_view::npos ? text_.size() : close;
        // An unterminated hex string runs to the end of the input and leaves nothing more to read.
        pos_ = close == std::string_view::npos ? text_.size() : close + 1;
        return {Tok::hex, text_.substr(start + 1, end - start - 1)};
      }
      case '(': {
        // A literal string, with balanced parentheses and backslash escapes.
        int depth = 1;
        while (pos_ < text_.size()) {
          const char d = text_[pos_++];
          if (d == '\\') {
            // The escaped byte is skipped whatever it is, so "\)" does not close the string.
            ++pos_;
          } else if (d == '(') {
            ++depth;
          } else if (d == ')' && --depth == 0) {
            break;
          }
        }
        const std::size_t end = std::min(pos_, text_.size());
        // The closing parenthesis is left out only when one was found. "(a(b)c)" gives end 7 and
        // length 7 - 0 - 1 - 1 = 5, the text "a(b)c", while an unclosed "(ab" keeps both bytes.
        const std::size_t len = end > start + 1 ? end - start - 1 - (depth == 0 ? 1 : 0) : 0;
        return {Tok::string, text_.substr(start + 1, len)};
      }
      case '[': return {Tok::array_open, text_.substr(start, 1)};
      case ']': return {Tok::array_close, text_.substr(start, 1)};
      case '>':
        if (pos_ < text_.size() && text_[pos_] == '>') ++pos_;
        return {Tok::other, text_.substr(start, pos_ - start)};
      case ')':
      case '{':
      case '}': return {Tok::other, text_.substr(start, 1)};
      default: break;
    }
    while (pos_ < text_.size() && !is_space(text_[pos_]) && !is_delimiter(text_[pos_])) ++pos_;
    // A bare word runs to the next whitespace or delimiter. It counts as a number when it holds
    // only digits, signs and dots, so "-" and "1.2.3" count too, though integer_value later
    // accepts digits only.
    const std::string_view word = text_.substr(start, pos_ - start);
    const bool numeric = std::all_of(word.begin(), word.end(), [](char d) {
      return (d >= '0' && d <= '9') || d == '-' || d == '+' || d == '.';
    });
    return {numeric ? Tok::number : Tok::keyword, word};
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

// The bytes of a hex string's contents; an odd last digit counts as if
// followed by 0 (ISO 32000-1 7.3.4.3); other characters are skipped.
std::string hex_bytes(std::string_view hex) {
  // Example: "4E 2" gives the bytes 0x4E and 0x20; the space is skipped and the odd last digit is
  // padded.
  std::string out;
  out.reserve(hex.size() / 2);
  int high = -1;
  for (const char c : hex) {
    const int v = hex_value(c);
    if (v < 0) continue;
    if (high < 0) {
      high = v;
    } else {
      out += static_cast<char>(high * 16 + v);
      high = -1;
    }
  }
  if (high >= 0) out += static_cast<char>(high * 16);
  return out;
}

// The bytes of a literal string's contents with its escapes resolved
// (ISO 32000-1 7.3.4.2).
std::string literal_bytes(std::string_view s) {
  // A trailing lone backslash is kept as it is, and an unknown escape such as "\(" gives the
  // character after the backslash.
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c != '\\' || i + 1 >= s.size()) {
      out += c;
      continue;
    }
    c = s[++i];
    switch (c) {
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      // A backslash before a line end (CR, LF or CRLF) continues the line and adds nothing.
      case '\r':
        if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
        break;
      case '\n': break;
      default:
        if (c >= '0' && c <= '7') {
          int v = c - '0';
          // At most three octal digits in all, with the value cut to one byte: "\101" is 0x41 and
          // "\777" is 0xFF.
          for (int k = 0; k < 2 && i + 1 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '7'; ++k) v = v * 8 + (s[++i] - '0');
          out += static_cast<char>(v & 0xFF);
        } else {
          out += c;
        }
    }
  }
  return out;
}

// The UTF-16BE form of the Unicode text of a glyph name, for a bfchar or
// bfrange destination written as a name.
std::string name_destination(std::string_view name) {
  // A glyph name without text gives an empty destination, which destination_bytes still reports as
  // found.
  std::string text;
  if (!append_glyph_name_text(name, text)) return {};
  std::string out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char32_t c = utf8::next_code_point(text, pos);
    auto unit = [&out](std::uint32_t u) {
      out += static_cast<char>(u >> 8);
      out += static_cast<char>(u & 0xFF);
    };
    // A character above the BMP becomes a surrogate pair. U+1F600 leaves 0xF600, whose top ten
    // bits give 0xD83D and whose low ten bits give 0xDE00.
    if (c >= 0x10000) {
      unit(0xD800 + ((c - 0x10000) >> 10));
      unit(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      unit(c);
    }
  }
  return out;
}

// A source code: one to four bytes read as a big-endian number.
bool code_value(const std::string& bytes, std::uint32_t& value) {
  // Example: the bytes 0x01 0x02 give 0x0102. No bytes, or more than four, are not a code.
  if (bytes.empty() || bytes.size() > 4) return false;
  value = 0;
  for (const char b : bytes) value = (value << 8) | static_cast<unsigned char>(b);
  return true;
}

// Accepts decimal digits only, at most ten of them. They are summed in 64 bits so that values
// above 0xFFFFFFFF are rejected rather than wrapped; "-1" and "1.0" fail.
bool integer_value(std::string_view text, std::uint32_t& value) {
  if (text.empty() || text.size() > 10) return false;
  std::uint64_t v = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (v > 0xFFFFFFFFu) return false;
  value = static_cast<std::uint32_t>(v);
  return true;
}

// An operand of a mapping: a token (for an array, only its "[").
struct Operand {
  Token token;
};

// The block the parser is in. other_block stands for the notdef blocks, whose entries are read but
// never added.
enum class Mode : std::uint8_t { none, code_space, cid_range, cid_char, bf_char, bf_range, other_block };

// Bytes of a destination operand (hex string, literal string or name), or
// nothing for any other kind.
bool destination_bytes(const Token& t, std::string& out) {
  switch (t.kind) {
    case Tok::hex: out = hex_bytes(t.text); return true;
    case Tok::string: out = literal_bytes(t.text); return true;
    case Tok::name: out = name_destination(t.text); return true;
    default: return false;
  }
}

// Reads a CMap program token by token. It keeps the operands of the entry being read and the kind
// of block it is in, and hands each finished entry to the CMap.
class Parser {
 public:
  explicit Parser(CMap& map) : map_(map) {}

  void run(std::string_view program) {
    Tokenizer tokens(program);
    for (Token t = tokens.next(); t.kind != Tok::end; t = tokens.next()) {
      switch (t.kind) {
        case Tok::keyword: keyword(t.text); break;
        case Tok::array_open: {
          // An array is only meaningful as the destinations of a bfrange
          // entry, where they go into the map one by one as they are read;
          // anywhere else it is passed over. Either way it is never held,
          // however long it is. Nested arrays and other items are dropped.
          const bool destinations = start_array_range();
          for (t = tokens.next(); t.kind != Tok::end && t.kind != Tok::array_close; t = tokens.next()) {
            std::string dst;
            if (destinations && map_.takes_array_text() && destination_bytes(t, dst)) map_.add_array_text(dst);
          }
          // The "[" itself counts as the third operand, so the bfrange entry completes and the
          // operand list resets. entry adds nothing for it, since its destinations are already in.
          Operand op;
          op.token.kind = Tok::array_open;
          push(op);
          break;
        }
        case Tok::array_close:
        // Stray closers and dictionary or procedure tokens neither count as operands nor break up
        // an entry.
        case Tok::other: break;
        default: {
          Operand op;
          op.token = t;
          push(op);
        }
      }
    }
  }

 private:
  // At the "[" of a bfrange entry's third operand: starts that entry's
  // array mapping and returns true, when the first two operands are codes.
  bool start_array_range() {
    std::uint32_t low = 0;
    std::uint32_t high = 0;
    if (mode_ != Mode::bf_range || operands_.size() != 2 || operands_[0].token.kind != Tok::hex ||
        operands_[1].token.kind != Tok::hex || !code_value(hex_bytes(operands_[0].token.text), low) ||
        !code_value(hex_bytes(operands_[1].token.text), high)) {
      return false;
    }
    map_.begin_array_text(low, high);
    return true;
  }

  void push(const Operand& op) {
    operands_.push_back(op);
    switch (mode_) {
      case Mode::code_space:
      case Mode::cid_char:
      case Mode::bf_char:
        // Two operands make an entry in these blocks and three in the range blocks. entry then
        // empties the list for the next entry.
        if (operands_.size() == 2) entry();
        break;
      case Mode::cid_range:
      case Mode::bf_range:
        if (operands_.size() == 3) entry();
        break;
      case Mode::none:
      case Mode::other_block:
        // Outside a block only the last two operands matter ("/WMode 1 def",
        // "/Name usecmap").
        if (operands_.size() > 2) operands_.erase(operands_.begin());
        break;
    }
  }

  // The begin keywords are tested before the "end" prefix, and each one starts a block with no
  // operands.
  void keyword(std::string_view word) {
    if (word == "begincodespacerange") {
      begin(Mode::code_space);
    } else if (word == "begincidrange") {
      begin(Mode::cid_range);
    } else if (word == "begincidchar") {
      begin(Mode::cid_char);
    } else if (word == "beginbfchar") {
      begin(Mode::bf_char);
    } else if (word == "beginbfrange") {
      begin(Mode::bf_range);
    } else if (word == "beginnotdefrange" || word == "beginnotdefchar") {
      begin(Mode::other_block);
    } else if (word.starts_with("end") && mode_ != Mode::none) {
      // Any keyword starting with "end" closes the current block, whether or not it matches the
      // begin. Outside a block, such a word falls through to the last branch.
      begin(Mode::none);
    } else if (word == "usecmap") {
      // Only the last operand counts, and only when it is a name.
      if (!operands_.empty() && operands_.back().token.kind == Tok::name) {
        map_.set_used_cmap_name(operands_.back().token.text);
      }
      operands_.clear();
    } else if (word == "def") {
      std::uint32_t v = 0;
      // Only "/WMode n def" with exactly these two operands and a decimal n sets the writing mode;
      // other definitions are ignored.
      if (operands_.size() == 2 && operands_[0].token.kind == Tok::name && operands_[0].token.text == "WMode" &&
          integer_value(operands_[1].token.text, v)) {
        map_.set_writing_mode(static_cast<int>(v));
      }
      operands_.clear();
    } else {
      // Any other operator (begincmap, dict, findresource, garbage) breaks
      // up a half-read entry.
      operands_.clear();
    }
  }

  void begin(Mode mode) {
    mode_ = mode;
    operands_.clear();
  }

  // One complete entry of the current block.
  void entry() {
    // The operands are copied before the list is cleared. In two-operand blocks the third slot is
    // an empty token of kind end.
    const std::array<Operand, 3> ops{operands_[0], operands_[1], operands_.size() > 2 ? operands_[2] : Operand{}};
    operands_.clear();
    if (ops[0].token.kind != Tok::hex) return;
    const std::string first = hex_bytes(ops[0].token.text);
    std::uint32_t low = 0;
    std::uint32_t high = 0;
    std::uint32_t value = 0;
    switch (mode_) {
      case Mode::code_space: {
        if (ops[1].token.kind != Tok::hex) return;
        const std::string second = hex_bytes(ops[1].token.text);
        // Both bounds must be one to four bytes long, and the same length. "<8140> <9FFC>" gives
        // length 2, low 0x81 0x40 and high 0x9F 0xFC, and each byte is bounded on its own.
        if (first.empty() || first.size() > 4 || second.size() != first.size()) return;
        CodeSpaceRange range;
        range.length = static_cast<std::uint8_t>(first.size());
        for (std::size_t i = 0; i < first.size(); ++i) {
          range.low[i] = static_cast<std::uint8_t>(first[i]);
          range.high[i] = static_cast<std::uint8_t>(second[i]);
        }
        map_.add_code_space(range);
        return;
      }
      case Mode::cid_char:
        if (ops[1].token.kind == Tok::number && code_value(first, low) && integer_value(ops[1].token.text, value)) {
          map_.add_cid(low, low, value);
        }
        return;
      case Mode::cid_range:
        if (ops[1].token.kind == Tok::hex && ops[2].token.kind == Tok::number && code_value(first, low) &&
            code_value(hex_bytes(ops[1].token.text), high) && integer_value(ops[2].token.text, value)) {
          map_.add_cid(low, high, value);
        }
        return;
      case Mode::bf_char: {
        std::string dst;
        if (code_value(first, low) && destination_bytes(ops[1].token, dst)) {
          map_.add_text(low, low, CMap::TextKind::single, dst);
        }
        return;
      }
      case Mode::bf_range: {
        // The array form went into the map as it was read.
        std::string dst;
        if (ops[1].token.kind == Tok::hex && ops[2].token.kind != Tok::array_open && code_value(first, low) &&
            code_value(hex_bytes(ops[1].token.text), high) && destination_bytes(ops[2].token, dst)) {
          map_.add_text(low, high, CMap::TextKind::increment, dst);
        }
        return;
      }
      case Mode::none:
      case Mode::other_block: return;
    }
  }

  CMap& map_;
  Mode mode_ = Mode::none;
  std::vector<Operand> operands_;
};

// A Unicode scalar value is at most 0x10FFFF and not a surrogate; append_text writes U+FFFD for
// anything else.
bool is_scalar(std::uint32_t v) { return v <= 0x10FFFF && (v < 0xD800 || v > 0xDFFF); }

}  // namespace

// Builds an identity map ready for lookups: the full two-byte code space, each CID equal to its
// code, and writing mode 1 when vertical.
CMap CMap::identity(bool vertical) {
  CMap map;
  map.use_identity();
  map.set_writing_mode(vertical ? 1 : 0);
  map.finish();
  return map;
}

// Each call starts a fresh parser, so a block or entry left open at the end of one program does
// not carry into the next, while the map keeps all it was given.
void CMap::add_program(std::string_view program) { Parser(*this).run(program); }

void CMap::use_identity() {
  // A CMap that uses another takes over its code space ranges too.
  identity_ = true;
  // The range <0000>-<FFFF> is added only when it is absent, so a repeated call leaves the code
  // space unchanged.
  const CodeSpaceRange two_bytes{2, {0, 0, 0, 0}, {0xFF, 0xFF, 0, 0}};
  for (const auto& r : code_space_) {
    if (r.length == 2 && r.low == two_bytes.low && r.high == two_bytes.high) return;
  }
  add_code_space(two_bytes);
}

void CMap::add_code_space(const CodeSpaceRange& range) {
  // Ranges past the limit, or with a length outside 1 to 4, are dropped. shortest_length_ keeps
  // the least length for the fallback in read_code.
  if (code_space_.size() >= MAX_CODE_SPACE_RANGES || range.length < 1 || range.length > 4) return;
  code_space_.push_back(range);
  if (shortest_length_ == 0 || range.length < shortest_length_) shortest_length_ = range.length;
}

void CMap::add_cid(std::uint32_t low, std::uint32_t high, std::uint32_t cid) {
  if (full() || high < low) return;
  ++mappings_;
  cid_entries_.push_back({low, high, cid});
}

// Cuts the bytes to MAX_DESTINATION_BYTES, then pairs them big-endian into UTF-16 units. An odd
// last byte is dropped, so 0x00 0x41 0x42 stores the single unit 0x0041. Returns where the units
// start in units_ and how many there are.
CMap::Item CMap::store_units(std::string_view bytes) {
  bytes = bytes.substr(0, MAX_DESTINATION_BYTES);
  const auto offset = static_cast<std::uint32_t>(units_.size());
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    units_.push_back(static_cast<char16_t>((static_cast<unsigned char>(bytes[i]) << 8) |
                                           static_cast<unsigned char>(bytes[i + 1])));
  }
  return Item{offset, static_cast<std::uint32_t>(units_.size() - offset)};
}

void CMap::add_text(std::uint32_t low, std::uint32_t high, TextKind kind, std::string_view destination) {
  // Any other text entry ends an open array. add_array_text extends the last entry in
  // text_entries_, and after this push that would no longer be the array.
  array_open_ = false;
  if (full() || high < low || kind == TextKind::array) return;
  if (units_.size() + std::min(destination.size(), MAX_DESTINATION_BYTES) / 2 > MAX_TEXT_UNITS) return;
  ++mappings_;
  const Item item = store_units(destination);
  text_entries_.push_back({low, high, kind, item.offset, item.count});
}

void CMap::begin_array_text(std::uint32_t low, std::uint32_t high) {
  array_open_ = false;
  if (full() || high < low) return;
  ++mappings_;
  // For an array entry, offset points into items_ rather than units_, and count grows by one with
  // each destination added.
  text_entries_.push_back({low, high, TextKind::array, static_cast<std::uint32_t>(items_.size()), 0});
  array_open_ = true;
}

// Accepts one destination per code in the range. With low 0x10 and high 0x12, counts 0, 1 and 2
// are taken; a fourth destination, at count 3, which is above 0x12 - 0x10, closes the array.
// Running out of room closes it too.
void CMap::add_array_text(std::string_view destination) {
  if (!array_open_) return;
  TextEntry& e = text_entries_.back();
  // Never more destinations than codes in the range.
  if (full() || e.count > e.high - e.low || units_.size() + std::min(destination.size(), MAX_DESTINATION_BYTES) / 2 > MAX_TEXT_UNITS) {
    array_open_ = false;
    return;
  }
  ++mappings_;
  items_.push_back(store_units(destination));
  ++e.count;
}

void CMap::finish() {
  // cid and append_text search only these pieces, so mappings added after the last finish are not
  // found.
  cid_pieces_ = resolve_ranges(cid_entries_);
  text_pieces_ = resolve_ranges(text_entries_);
}

// Tries code lengths from one to four bytes, shortest first, and takes the first range of that
// length that holds every byte. With <00>-<80> and <8140>-<9FFC>, the bytes 0x81 0x40 fail the
// one-byte range and give the code 0x8140 with length 2.
std::size_t CMap::read_code(std::string_view bytes, std::size_t pos, std::uint32_t& code) const {
  const std::size_t remaining = bytes.size() - pos;
  auto value = [&](std::size_t n) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < n; ++i) v = (v << 8) | static_cast<unsigned char>(bytes[pos + i]);
    return v;
  };
  for (std::size_t n = 1; n <= 4 && n <= remaining; ++n) {
    for (const auto& r : code_space_) {
      if (r.length != n) continue;
      bool inside = true;
      for (std::size_t i = 0; i < n && inside; ++i) {
        const auto b = static_cast<unsigned char>(bytes[pos + i]);
        inside = b >= r.low[i] && b <= r.high[i];
      }
      if (inside) {
        code = value(n);
        return n;
      }
    }
  }
  // No range matches: take as many bytes as the shortest range has
  // (ISO 32000-1 9.7.6.3), but never none and never past the end.
  const std::size_t n = std::clamp<std::size_t>(shortest_length_ == 0 ? 1 : shortest_length_, 1, remaining);
  code = value(n);
  return n;
}

std::uint32_t CMap::cid(std::uint32_t code) const {
  // A code maps to the range's first CID plus its distance from the range start: a range starting
  // at 0x20 with CID 1 sends 0x41 to CID 34.
  if (const RangePiece* p = find_range_piece(cid_pieces_, code)) {
    const CidEntry& e = cid_entries_[p->entry];
    return e.cid + (code - e.low);
  }
  // An unmapped code is CID 0, except in an identity map, where the code is itself the CID.
  return identity_ ? code : 0;
}

bool CMap::append_text(std::uint32_t code, std::string& out) const {
  const RangePiece* p = find_range_piece(text_pieces_, code);
  if (p == nullptr) return false;
  const TextEntry& e = text_entries_[p->entry];
  Item item{e.offset, e.count};
  if (e.kind == TextKind::array) {
    const std::uint32_t index = code - e.low;
    if (index >= e.count) return false;
    item = items_[e.offset + index];
  }
  // Decode the UTF-16 units; a bfrange destination advances its last
  // character by the code's distance from the start of the range.
  const std::uint32_t delta = e.kind == TextKind::increment ? code - e.low : 0;
  const std::size_t start = out.size();
  const char16_t* u = units_.data() + item.offset;
  const std::size_t n = item.count;
  for (std::size_t i = 0; i < n;) {
    std::uint32_t c = u[i++];
    // A high surrogate followed by a low one combines into one character. A lone surrogate stays a
    // single unit and becomes U+FFFD below.
    if (c >= 0xD800 && c <= 0xDBFF && i < n && u[i] >= 0xDC00 && u[i] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (u[i++] - 0xDC00u);
    }
    // Only the last character is advanced. Codes 0x41 to 0x43 with the destination "a" give "c"
    // for 0x43, with delta 2.
    if (i == n) c += delta;
    utf8::append(out, is_scalar(c) ? static_cast<char32_t>(c) : char32_t{0xFFFD});
  }
  // An empty destination still counts as a mapping, to no text.
  return out.size() > start || n == 0;
}

}  // namespace sorvane::font
