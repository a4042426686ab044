// UTF-8 helpers shared by every module: validation (whole, or piece by piece
// as data streams in), lossy decoding of names that are not UTF-8, the Unicode White_Space set and trimming by it, and
// encoding or decoding one code point. Stateless; nothing here allocates
// beyond the strings it returns.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace sorvane::utf8 {

// True when `bytes` is well-formed UTF-8 as the Unicode standard defines it:
// no overlong forms, no surrogates, nothing above U+10FFFF, no truncated
// sequence at the end.
[[nodiscard]] bool is_valid(std::string_view bytes);

// `is_valid` for a text that arrives in pieces, split anywhere: the pieces
// fed so far, joined, and then `finish`, give the verdict `is_valid` gives
// for the whole. Holds at most three bytes of a character cut by a piece's
// end.
class Validator {
 public:
  // False once the bytes so far cannot begin a valid text; stays false.
  bool feed(std::string_view piece);
  // False when the text is invalid, or ends inside a character.
  [[nodiscard]] bool finish() const { return valid_ && pending_size_ == 0; }

 private:
  bool valid_ = true;
  unsigned char pending_[4] = {};
  std::size_t pending_size_ = 0;  // bytes of a cut character, its lead byte first
};

// `bytes` with every maximal invalid subpart replaced by U+FFFD (EF BF BD),
// the way a lossy decoder does it. Valid input comes back unchanged.
[[nodiscard]] std::string decode_lossy(std::string_view bytes);

// True for the characters with the Unicode White_Space property.
[[nodiscard]] constexpr bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// The slow half of `white_space_at`, for a character that starts with one of
// the lead bytes C2, E1, E2 or E3.
[[nodiscard]] std::size_t multibyte_white_space_at(std::string_view s, std::size_t pos);

// The number of bytes of the White_Space character that starts at `pos` of
// the valid UTF-8 text `s`, or 0 when none starts there. Inline, since word
// splitting calls it once per byte: ASCII and the lead bytes that start no
// White_Space character are settled here.
[[nodiscard]] inline std::size_t white_space_at(std::string_view s, std::size_t pos) {
  if (pos >= s.size()) return 0;
  const auto b = static_cast<unsigned char>(s[pos]);
  if (b < 0x80) return is_white_space(b) ? 1 : 0;
  // Every non-ASCII White_Space character starts with C2, E1, E2 or E3.
  if (b != 0xC2 && b != 0xE1 && b != 0xE2 && b != 0xE3) return 0;
  return multibyte_white_space_at(s, pos);
}

// The number of bytes of the White_Space character that ends just before
// `end` in the valid UTF-8 text `s`, or 0 when none ends there.
[[nodiscard]] std::size_t white_space_before(std::string_view s, std::size_t end);

// `s` without its leading and trailing White_Space characters.
[[nodiscard]] std::string_view trim(std::string_view s);
[[nodiscard]] std::string_view trim_start(std::string_view s);

// Decodes the code point that starts at `pos` of the valid UTF-8 text `s` and
// moves `pos` past it. On a byte that starts no valid sequence it yields
// U+FFFD and moves one byte.
[[nodiscard]] char32_t next_code_point(std::string_view s, std::size_t& pos);

// Appends the UTF-8 encoding of the scalar value `c` to `out`.
void append(std::string& out, char32_t c);

}  // namespace sorvane::utf8
