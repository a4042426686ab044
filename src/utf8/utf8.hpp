// UTF-8 helpers shared by every module: validation, lossy decoding of names
// that are not UTF-8, the Unicode White_Space set and trimming by it, and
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

// `bytes` with every maximal invalid subpart replaced by U+FFFD (EF BF BD),
// the way a lossy decoder does it. Valid input comes back unchanged.
[[nodiscard]] std::string decode_lossy(std::string_view bytes);

// True for the characters with the Unicode White_Space property.
[[nodiscard]] constexpr bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// The number of bytes of the White_Space character that starts at `pos` of
// the valid UTF-8 text `s`, or 0 when none starts there.
[[nodiscard]] std::size_t white_space_at(std::string_view s, std::size_t pos);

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
