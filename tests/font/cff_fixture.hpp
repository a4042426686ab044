// A tiny CFF font program for the font tests, built byte by byte.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace sorvane::font {

// A four-glyph CFF program (.notdef, A, B and a glyph named by the String
// INDEX) whose encoding puts A and B at 65 and 66 by a range and adds two
// supplementary codes.
inline std::string tiny_cff(std::string_view encoding_format = "\x81") {
  auto int32 = [](std::uint32_t v) {
    return std::string{'\x1d', static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                       static_cast<char>(v)};
  };
  const std::string header("\x01\x00\x04\x01", 4);
  const std::string names("\x00\x01\x01\x01\x02" "F", 6);
  // Offsets: charstrings 47, charset 59, encoding 66 (see the layout below).
  const std::string dict = int32(59) + "\x0f" + int32(66) + "\x10" + int32(47) + "\x11";
  const std::string top = std::string("\x00\x01\x01\x01", 4) + static_cast<char>(1 + dict.size()) + dict;
  const std::string strings = std::string("\x00\x01\x01\x01\x08", 5) + "uni263A";
  const std::string global_subrs("\x00\x00", 2);
  const std::string char_strings("\x00\x04\x01\x01\x02\x03\x04\x05\x0e\x0e\x0e\x0e", 12);
  const std::string charset("\x00\x00\x22\x00\x23\x01\x87", 7);  // SIDs 34 (A), 35 (B), 391
  const std::string encoding = std::string(encoding_format) + std::string("\x01\x41\x01\x02\x30\x01\x87\x61\x00\x22", 10);
  std::string program = header + names + top + strings + global_subrs;
    program += char_strings + charset;
  return program + encoding;
}

}  // namespace sorvane::font
