#include "utf8/utf8.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace sorvane::utf8 {
namespace {

// Length of the well-formed sequence starting at `pos`, or 0 when the bytes
// there form none. When 0 is returned, `bad` receives the length of the
// maximal subpart (at least 1) that a lossy decoder replaces by one U+FFFD.
// Table 3-7 of the Unicode standard gives the well-formed byte ranges.
std::size_t sequence_length(std::string_view s, std::size_t pos, std::size_t& bad) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char b0 = byte(pos);
  bad = 1;
  if (b0 < 0x80) return 1;
  std::size_t need = 0;
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
  } else if (b0 == 0xE0) {
    need = 2, lo = 0xA0;
  } else if ((b0 >= 0xE1 && b0 <= 0xEC) || b0 == 0xEE || b0 == 0xEF) {
    need = 2;
  } else if (b0 == 0xED) {
    need = 2, hi = 0x9F;
  } else if (b0 == 0xF0) {
    need = 3, lo = 0x90;
  } else if (b0 >= 0xF1 && b0 <= 0xF3) {
    need = 3;
  } else if (b0 == 0xF4) {
    need = 3, hi = 0x8F;
  } else {
    return 0;
  }
  for (std::size_t k = 1; k <= need; ++k) {
    if (pos + k >= s.size()) return 0;
    const unsigned char b = byte(pos + k);
    const bool ok = k == 1 ? (b >= lo && b <= hi) : (b >= 0x80 && b <= 0xBF);
    if (!ok) return 0;
    bad = k + 1;
  }
  return need + 1;
}

// The number of bytes the character whose lead byte is `b0` claims: 1 for
// ASCII and for bytes that lead no sequence (which then fail validation).
std::size_t claimed_length(unsigned char b0) {
  if (b0 >= 0xC2 && b0 <= 0xDF) return 2;
  if (b0 >= 0xE0 && b0 <= 0xEF) return 3;
  if (b0 >= 0xF0 && b0 <= 0xF4) return 4;
  return 1;
}

}  // namespace

bool Validator::feed(std::string_view piece) {
  if (!valid_) return false;
  if (pending_size_ > 0) {
    // Complete the character cut by the previous piece and check it alone.
    const std::size_t need = claimed_length(pending_[0]) - pending_size_;
    const std::size_t take = std::min(need, piece.size());
    for (std::size_t i = 0; i < take; ++i) pending_[pending_size_++] = static_cast<unsigned char>(piece[i]);
    piece.remove_prefix(take);
    if (take < need) return true;
    valid_ = is_valid(std::string_view(reinterpret_cast<const char*>(pending_), pending_size_));
    pending_size_ = 0;
    if (!valid_) return false;
  }
  // Hold back a character that the end of the piece cuts: a lead byte among
  // the last three bytes whose sequence runs past the end. Everything before
  // it ends on a character boundary if the text is valid, and is checked now.
  std::size_t cut = piece.size();
  for (std::size_t back = 1; back <= 3 && back <= piece.size(); ++back) {
    const auto b = static_cast<unsigned char>(piece[piece.size() - back]);
    if (b < 0x80) break;
    if (b >= 0xC0) {
      if (claimed_length(b) > back) cut = piece.size() - back;
      break;
    }
  }
  valid_ = is_valid(piece.substr(0, cut));
  if (!valid_) return false;
  for (std::size_t i = cut; i < piece.size(); ++i) pending_[pending_size_++] = static_cast<unsigned char>(piece[i]);
  return true;
}

bool is_valid(std::string_view bytes) {
  std::size_t pos = 0;
  const std::size_t n = bytes.size();
  while (pos < n) {
    // Fast path over ASCII, eight bytes at a time.
    while (pos + 8 <= n) {
      std::uint64_t word;
      std::memcpy(&word, bytes.data() + pos, sizeof word);
      if (word & 0x8080808080808080ULL) break;
      pos += 8;
    }
    if (pos >= n) break;
    std::size_t bad = 0;
    const std::size_t len = sequence_length(bytes, pos, bad);
    if (len == 0) return false;
    pos += len;
  }
  return true;
}

std::string decode_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    std::size_t bad = 0;
    const std::size_t len = sequence_length(bytes, pos, bad);
    if (len == 0) {
      out += "\xEF\xBF\xBD";
      pos += bad;
    } else {
      out.append(bytes.substr(pos, len));
      pos += len;
    }
  }
  return out;
}

char32_t next_code_point(std::string_view s, std::size_t& pos) {
  std::size_t bad = 0;
  const std::size_t len = sequence_length(s, pos, bad);
  if (len == 0) {
    pos += 1;
    return 0xFFFD;
  }
  const auto b = [&](std::size_t k) { return static_cast<char32_t>(static_cast<unsigned char>(s[pos + k])); };
  char32_t c = 0;
  switch (len) {
    case 1: c = b(0); break;
    case 2: c = ((b(0) & 0x1F) << 6) | (b(1) & 0x3F); break;
    case 3: c = ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F); break;
    default: c = ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F); break;
  }
  pos += len;
  return c;
}

std::size_t multibyte_white_space_at(std::string_view s, std::size_t pos) {
  std::size_t next = pos;
  const char32_t c = next_code_point(s, next);
  return is_white_space(c) ? next - pos : 0;
}

std::size_t white_space_before(std::string_view s, std::size_t end) {
  if (end == 0 || end > s.size()) return 0;
  const unsigned char last = static_cast<unsigned char>(s[end - 1]);
  if (last < 0x80) return is_white_space(last) ? 1 : 0;
  // Walk back to the lead byte of the last character (at most four bytes).
  std::size_t start = end - 1;
  while (start > 0 && end - start < 4 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
  std::size_t next = start;
  const char32_t c = next_code_point(s, next);
  return (next == end && is_white_space(c)) ? end - start : 0;
}

std::string_view trim_start(std::string_view s) {
  std::size_t pos = 0;
  while (std::size_t n = white_space_at(s, pos)) pos += n;
  return s.substr(pos);
}

std::string_view trim(std::string_view s) {
  s = trim_start(s);
  std::size_t end = s.size();
  while (std::size_t n = white_space_before(s, end)) end -= n;
  return s.substr(0, end);
}

void append(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace sorvane::utf8
