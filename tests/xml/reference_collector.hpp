// The whole-document collector as it stood before it learned to take its
// input in pieces, kept unchanged as the reference that the piecewise
// collector is held to on generated documents.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "utf8/utf8.hpp"

namespace sorvane::reference {

namespace detail {

inline constexpr std::size_t npos = std::string_view::npos;

// Position of the first `c` in `s` at or after `from`, or npos; memchr keeps
// the hot searches vectorised.
inline std::size_t find_byte(std::string_view s, char c, std::size_t from) {
  if (from >= s.size()) return npos;
  const void* hit = std::memchr(s.data() + from, c, s.size() - from);
  return hit == nullptr ? npos : static_cast<std::size_t>(static_cast<const char*>(hit) - s.data());
}

inline bool contains(std::span<const std::string_view> names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

inline int digit_value(char c, unsigned base) {
  if (c >= '0' && c <= '9') return c - '0';
  if (base == 16) {
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  }
  return -1;
}

// Appends the character of a numeric reference whose name (between "&" and
// ";") is `name`, starting with "#". Returns false when the reference is
// invalid or names no Unicode scalar value, so the caller copies it as it
// stands.
inline bool append_numeric_reference(std::string& out, std::string_view name) {
  std::string_view digits = name.substr(1);
  unsigned base = 10;
  if (!digits.empty() && (digits.front() == 'x' || digits.front() == 'X')) {
    base = 16;
    digits.remove_prefix(1);
  }
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return false;
  std::uint64_t value = 0;
  for (const char c : digits) {
    const int d = digit_value(c, base);
    if (d < 0) return false;
    value = value * base + static_cast<unsigned>(d);
    if (value > UINT32_MAX) return false;
  }
  // U+0000 and the other controls are scalar values and pass through.
  if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
  utf8::append(out, static_cast<char32_t>(value));
  return true;
}

// Appends the text run `run` to `out` with its character references decoded.
inline void append_decoded(std::string& out, std::string_view run) {
  std::size_t amp = find_byte(run, '&', 0);
  if (amp == npos) {
    out.append(run);
    return;
  }
  std::size_t pos = 0;
  while (amp != npos) {
    out.append(run.substr(pos, amp - pos));
    // A reference name holds at most 11 bytes, so its ";" lies at most 12
    // bytes after the "&"; looking no further keeps a long run full of bare
    // ampersands linear.
    const std::size_t window_end = std::min(run.size(), amp + 13);
    const std::size_t semi = find_byte(run.substr(0, window_end), ';', amp + 1);
    if (semi == npos) {
      out.push_back('&');
      pos = amp + 1;
    } else {
      const std::string_view name = run.substr(amp + 1, semi - amp - 1);
      const std::string_view whole = run.substr(amp, semi - amp + 1);
      if (name == "lt") {
        out.push_back('<');
      } else if (name == "gt") {
        out.push_back('>');
      } else if (name == "amp") {
        out.push_back('&');
      } else if (name == "quot") {
        out.push_back('"');
      } else if (name == "apos" || name == "#39") {
        out.push_back('\'');
      } else if (name == "nbsp") {
        // Deliberately an ordinary space, not U+00A0.
        out.push_back(' ');
      } else if (name.size() >= 2 && name.front() == '#') {
        if (!append_numeric_reference(out, name)) out.append(whole);
      } else {
        out.append(whole);
      }
      pos = semi + 1;
    }
    amp = find_byte(run, '&', pos);
  }
  out.append(run.substr(pos));
}

// The element name of a tag whose inside (the bytes between "<" and ">") is
// `inside`: leading "/" dropped, cut at the first "/" or white space.
inline std::string_view tag_name(std::string_view inside) {
  std::size_t start = 0;
  while (start < inside.size() && inside[start] == '/') ++start;
  std::size_t end = start;
  while (end < inside.size()) {
    const auto byte = static_cast<unsigned char>(inside[end]);
    if (byte == '/') break;
    if (byte < 0x80) {
      if (byte == ' ' || (byte >= 0x09 && byte <= 0x0D)) break;
    } else if (utf8::white_space_at(inside, end) != 0) {
      break;
    }
    ++end;
  }
  return inside.substr(start, end - start);
}

}  // namespace detail

using namespace detail;

inline std::string collect_whole(std::string_view xml, std::span<const std::string_view> text_elements,
                                 std::span<const std::string_view> break_elements) {
  std::string out;
  out.reserve(xml.size() / 4);
  std::size_t depth = 0;
  std::size_t pos = 0;
  for (;;) {
    const std::size_t lt = find_byte(xml, '<', pos);
    // Text after the last piece of markup is never gathered.
    if (lt == npos) return out;
    if (depth > 0 && lt > pos) append_decoded(out, xml.substr(pos, lt - pos));
    const std::string_view rest = xml.substr(lt);
    if (rest.starts_with("<!--")) {
      // The search starts after the whole opener, so "<!-->" opens a comment
      // without closing it.
      const std::size_t close = xml.find("-->", lt + 4);
      if (close == npos) return out;
      pos = close + 3;
    } else if (rest.starts_with("<?")) {
      const std::size_t close = xml.find("?>", lt + 2);
      if (close == npos) return out;
      pos = close + 2;
    } else if (rest.starts_with("<![CDATA[")) {
      const std::size_t close = xml.find("]]>", lt + 9);
      if (close == npos) return out;
      if (depth > 0) out.append(xml.substr(lt + 9, close - (lt + 9)));
      pos = close + 3;
    } else {
      // Quotation marks mean nothing here: a ">" inside an attribute value
      // ends the tag.
      const std::size_t gt = find_byte(xml, '>', lt + 1);
      if (gt == npos) return out;
      pos = gt + 1;
      const std::string_view inside = xml.substr(lt + 1, gt - lt - 1);
      if (!inside.empty() && inside.back() == '/') continue;  // self-closing: no effect
      const bool end_tag = !inside.empty() && inside.front() == '/';
      const std::string_view name = tag_name(inside);
      if (contains(text_elements, name)) {
        if (!end_tag) {
          ++depth;
        } else if (depth > 0) {
          // Any text element's end tag closes one level, whichever opened it.
          --depth;
        }
      }
      if (end_tag && contains(break_elements, name)) out.push_back('\n');
    }
  }
}

}  // namespace sorvane::reference
