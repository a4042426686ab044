#include "xml/xml.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "utf8/utf8.hpp"

namespace sorvane {
namespace {

constexpr std::size_t npos = std::string_view::npos;

// Position of the first `c` in `s` at or after `from`, or npos; memchr keeps
// the hot searches vectorised.
std::size_t find_byte(std::string_view s, char c, std::size_t from) {
  if (from >= s.size()) return npos;
  const void* hit = std::memchr(s.data() + from, c, s.size() - from);
  return hit == nullptr ? npos : static_cast<std::size_t>(static_cast<const char*>(hit) - s.data());
}

bool contains(std::span<const std::string_view> names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

int digit_value(char c, unsigned base) {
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
bool append_numeric_reference(std::string& out, std::string_view name) {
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

// Appends the text run `run` to `out` with its character references decoded,
// and returns how many bytes of it were used. Unless `run_ends`, more of the
// same run follows later, and an "&" whose ";" may lie beyond the end is left
// for then, with all that follows it (at most 12 bytes).
std::size_t append_decoded(std::string& out, std::string_view run, bool run_ends) {
  std::size_t amp = find_byte(run, '&', 0);
  if (amp == npos) {
    out.append(run);
    return run.size();
  }
  std::size_t pos = 0;
  while (amp != npos) {
    out.append(run.substr(pos, amp - pos));
    // A reference name holds at most 11 bytes, so its ";" lies at most 12
    // bytes after the "&"; looking no further keeps a long run full of bare
    // ampersands linear.
    const std::size_t window_end = std::min(run.size(), amp + 13);
    const std::size_t semi = find_byte(run.substr(0, window_end), ';', amp + 1);
    if (semi == npos && !run_ends && amp + 13 > run.size()) return amp;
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
  return run.size();
}

// The element name of a tag whose inside (the bytes between "<" and ">") is
// `inside`: leading "/" dropped, cut at the first "/" or white space.
std::string_view tag_name(std::string_view inside) {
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

// The openers that the byte after "<" may begin; the longest decides how
// many bytes must be at hand before markup can be told apart.
constexpr std::string_view COMMENT_OPEN = "<!--";
constexpr std::string_view INSTRUCTION_OPEN = "<?";
constexpr std::string_view CDATA_OPEN = "<![CDATA[";

// A piece that ends in undecided bytes (at most 12) is completed with this
// many bytes of the next piece, which always settle them.
constexpr std::size_t CARRY_HEAD = 16;

}  // namespace

TextCollector::TextCollector(std::span<const std::string_view> text_elements,
                             std::span<const std::string_view> break_elements)
    : text_elements_(text_elements), break_elements_(break_elements) {
  // A name is cut at "/" or at white space of up to three bytes, so the
  // first bytes of a tag's name, three more than the longest name we look
  // for, tell whether it is one of them.
  std::size_t longest = 0;
  for (const std::string_view name : text_elements) longest = std::max(longest, name.size());
  for (const std::string_view name : break_elements) longest = std::max(longest, name.size());
  name_limit_ = longest + 4;
}

void TextCollector::take_tag_part(std::string_view part) {
  if (part.empty()) return;
  if (tag_empty_) {
    tag_empty_ = false;
    tag_end_ = part.front() == '/';
  }
  tag_last_ = part.back();
  if (tag_in_slashes_) {
    const std::size_t first = part.find_first_not_of('/');
    if (first == npos) return;
    tag_in_slashes_ = false;
    part.remove_prefix(first);
  }
  if (tag_name_.size() < name_limit_) tag_name_.append(part.substr(0, name_limit_ - tag_name_.size()));
}

void TextCollector::act_on_tag(bool end_tag, std::string_view named) {
  const std::string_view name = tag_name(named);
  if (contains(text_elements_, name)) {
    if (!end_tag) {
      ++depth_;
    } else if (depth_ > 0) {
      // Any text element's end tag closes one level, whichever opened it.
      --depth_;
    }
  }
  if (end_tag && contains(break_elements_, name)) out_.push_back('\n');
}

void TextCollector::close_tag(std::string_view inside) {
  // A self-closing tag has no effect at all.
  if (!inside.empty() && inside.back() == '/') return;
  act_on_tag(!inside.empty() && inside.front() == '/', inside);
}

void TextCollector::close_parted_tag() {
  if (tag_empty_ || tag_last_ != '/') act_on_tag(tag_end_, tag_name_);
  tag_empty_ = true;
  tag_end_ = false;
  tag_in_slashes_ = true;
  tag_last_ = 0;
  tag_name_.clear();
}

std::size_t TextCollector::scan(std::string_view data, bool last) {
  std::size_t pos = 0;
  for (;;) {
    switch (mode_) {
      case Mode::text: {
        const std::size_t lt = find_byte(data, '<', pos);
        if (lt == npos) {
          // Text after the last piece of markup is never gathered; so far
          // it is only a candidate.
          if (last || depth_ == 0) return data.size();
          return pos + append_decoded(out_, data.substr(pos), false);
        }
        if (depth_ > 0 && lt > pos) append_decoded(out_, data.substr(pos, lt - pos), true);
        settled_ = out_.size();
        // A plain tag whose ">" is in this piece, as nearly every piece of
        // markup is, is handled here at once.
        if (lt + 1 < data.size() && data[lt + 1] != '!' && data[lt + 1] != '?') {
          const std::size_t gt = find_byte(data, '>', lt + 1);
          if (gt != npos) {
            close_tag(data.substr(lt + 1, gt - lt - 1));
            settled_ = out_.size();
            pos = gt + 1;
            break;
          }
        }
        pos = lt;
        mode_ = Mode::markup;
        break;
      }
      case Mode::markup: {
        const std::string_view rest = data.substr(pos);
        if (rest.size() < CDATA_OPEN.size() && !last) return pos;
        if (rest.starts_with(COMMENT_OPEN)) {
          // The search starts after the whole opener, so "<!-->" opens a
          // comment without closing it.
          mode_ = Mode::comment;
          pos += COMMENT_OPEN.size();
        } else if (rest.starts_with(INSTRUCTION_OPEN)) {
          mode_ = Mode::instruction;
          pos += INSTRUCTION_OPEN.size();
        } else if (rest.starts_with(CDATA_OPEN)) {
          mode_ = Mode::cdata;
          pos += CDATA_OPEN.size();
        } else {
          mode_ = Mode::tag;
          pos += 1;
        }
        break;
      }
      case Mode::comment:
      case Mode::instruction:
      case Mode::cdata: {
        const std::string_view close = mode_ == Mode::comment ? "-->" : mode_ == Mode::instruction ? "?>" : "]]>";
        const std::size_t at = data.find(close, pos);
        const bool gathered = mode_ == Mode::cdata && depth_ > 0;
        if (at == npos) {
          // Keep the bytes that may begin the closer; CDATA content before
          // them is a candidate until the closer comes.
          const std::size_t keep = std::min(data.size() - pos, close.size() - 1);
          const std::size_t used = data.size() - keep;
          if (gathered) out_.append(data.substr(pos, used - pos));
          return used;
        }
        if (gathered) out_.append(data.substr(pos, at - pos));
        settled_ = out_.size();
        pos = at + close.size();
        mode_ = Mode::text;
        break;
      }
      case Mode::tag: {
        // Quotation marks mean nothing here: a ">" inside an attribute value
        // ends the tag.
        const std::size_t gt = find_byte(data, '>', pos);
        if (gt == npos) {
          take_tag_part(data.substr(pos));
          return data.size();
        }
        if (tag_empty_) {
          // The whole tag lies in this piece, as nearly every tag does.
          close_tag(data.substr(pos, gt - pos));
        } else {
          take_tag_part(data.substr(pos, gt - pos));
          close_parted_tag();
        }
        settled_ = out_.size();
        pos = gt + 1;
        mode_ = Mode::text;
        break;
      }
    }
  }
}

void TextCollector::feed(std::string_view piece) {
  if (!carry_.empty()) {
    // Complete the undecided bytes of the last piece with the head of this
    // one, then go on in this piece itself, without copying it.
    const std::size_t old = carry_.size();
    const std::size_t head = std::min(piece.size(), CARRY_HEAD);
    carry_.append(piece.substr(0, head));
    const std::size_t used = scan(carry_, false);
    if (used < old || head == piece.size()) {
      carry_.erase(0, used);
      carry_.append(piece.substr(head));
      return;
    }
    carry_.clear();
    piece.remove_prefix(used - old);
  }
  carry_.assign(piece.substr(scan(piece, false)));
}

std::string TextCollector::finish() {
  scan(carry_, true);
  carry_.clear();
  // A document that ends inside markup, or in text after the last markup,
  // keeps what was gathered before.
  out_.resize(settled_);
  return std::move(out_);
}

std::string collect_element_text(std::string_view xml, std::span<const std::string_view> text_elements,
                                 std::span<const std::string_view> break_elements) {
  TextCollector collector(text_elements, break_elements);
  collector.reserve(xml.size() / 4);
  collector.scan(xml, true);
  collector.out_.resize(collector.settled_);
  return std::move(collector.out_);
}

}  // namespace sorvane
