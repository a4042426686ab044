#include "extract/html.hpp"

#include <array>
#include <cstddef>
#include <cstring>

#include "utf8/utf8.hpp"

namespace sorvane {
namespace {

// The six references this converter knows, each with the one character it
// stands for. No other named or numeric reference is decoded.
struct Reference {
  std::string_view name;  // the text between "&" and ";"
  char replacement;
};
constexpr Reference REFERENCES[] = {
    {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"#39", '\''}, {"nbsp", ' '}, {"amp", '&'},
};

// The length of the reference that starts with the "&" at `pos`, and its
// character, or 0 when none of the six starts there.
std::size_t reference_at(std::string_view text, std::size_t pos, char& replacement) {
  const std::string_view rest = text.substr(pos + 1);
  for (const Reference& ref : REFERENCES) {
    if (rest.size() > ref.name.size() && rest.starts_with(ref.name) && rest[ref.name.size()] == ';') {
      replacement = ref.replacement;
      return ref.name.size() + 2;
    }
  }
  return 0;
}

// Appends `text` to `out` with the six references replaced, in one pass.
//
// Replacing the references one after the other, with "&amp;" last, comes
// to the same as this single pass: every reference begins with "&" and ends
// with its only ";", so no two occurrences in the text can overlap, and the
// characters the first five produce (< > " ' and space) can neither complete
// nor break a later reference. Only "&amp;" produces an "&", and nothing runs
// after it, so "&amp;lt;" stays "&lt;" here as well.
void append_decoded(std::string& out, std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const void* hit = std::memchr(text.data() + pos, '&', text.size() - pos);
    if (hit == nullptr) {
      out.append(text.substr(pos));
      return;
    }
    const std::size_t amp = static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
    out.append(text.substr(pos, amp - pos));
    char replacement = '&';
    const std::size_t length = reference_at(text, amp, replacement);
    out += replacement;
    pos = amp + (length == 0 ? 1 : length);
  }
}

// The tag names the scan acts on; every other name, the empty one included,
// is `Other`.
enum class TagName { Other, Script, Style, Title };

// What the scan needs to know about the most recent tag's text: whether it
// is an end tag and which of the interesting names it carries.
struct Tag {
  bool closing = false;
  TagName name = TagName::Other;
};

// Classifies the text between "<" and ">". The name is the run of ASCII
// letters and digits after any leading "/" characters, compared without
// regard to ASCII case; "script2" or "titles" are other names.
Tag classify_tag(std::string_view text) {
  Tag tag;
  tag.closing = !text.empty() && text.front() == '/';
  std::size_t start = 0;
  while (start < text.size() && text[start] == '/') ++start;
  // Longer runs than the longest interesting name are never looked at in
  // full, so a tag holding a huge name costs no more than a short one.
  constexpr std::size_t LONGEST = 6;
  char name[LONGEST + 1];
  std::size_t length = 0;
  for (std::size_t i = start; i < text.size() && length <= LONGEST; ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (!alnum) break;
    name[length++] = c;
  }
  const std::string_view found(name, length);
  if (found == "script") tag.name = TagName::Script;
  else if (found == "style") tag.name = TagName::Style;
  else if (found == "title") tag.name = TagName::Title;
  return tag;
}

// The next position at or after `from` where `c` occurs, or npos.
std::size_t find_byte(std::string_view text, std::size_t from, char c) {
  if (from >= text.size()) return std::string_view::npos;
  const void* hit = std::memchr(text.data() + from, c, text.size() - from);
  return hit == nullptr ? std::string_view::npos
                        : static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
}

// What a byte can begin: part of a word, an ASCII whitespace character, or
// possibly one of the other whitespace characters (lead bytes C2, E1, E2 and
// E3 only; those also begin ordinary characters such as C2 A9).
enum class ByteKind : unsigned char { Word, Space, MaybeSpace };
constexpr std::array<ByteKind, 256> BYTE_KINDS = [] {
  std::array<ByteKind, 256> table{};
  for (const unsigned char b : {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20}) table[b] = ByteKind::Space;
  for (const unsigned char b : {0xC2, 0xE1, 0xE2, 0xE3}) table[b] = ByteKind::MaybeSpace;
  return table;
}();

// Replaces every run of whitespace in `text` by one space and removes the
// runs at both ends, in place and in one pass.
void collapse_white_space(std::string& text) {
  const std::string_view view(text);
  char* const data = text.data();
  std::size_t write = 0;
  std::size_t read = 0;
  bool pending_space = false;
  while (read < view.size()) {
    const ByteKind kind = BYTE_KINDS[static_cast<unsigned char>(view[read])];
    std::size_t space = kind == ByteKind::Space ? 1 : 0;
    if (kind == ByteKind::MaybeSpace) space = utf8::white_space_at(view, read);
    if (space != 0) {
      pending_space = write > 0;
      read += space;
      continue;
    }
    if (pending_space) {
      data[write++] = ' ';
      pending_space = false;
    }
    data[write++] = data[read++];
  }
  text.resize(write);
}

}  // namespace

std::string decode_entities(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_decoded(out, text);
  return out;
}

ExtractedText html_to_text(std::string_view text) {
  std::string output;
  output.reserve(text.size());
  std::string title;
  bool in_tag = false;
  bool in_title = false;
  // Script or Style while their content is dropped, else Other.
  TagName skip = TagName::Other;
  // The most recent tag's text lives until the next "<": a stray ">" outside
  // any tag interprets it once more. Before the first "<" it is empty.
  Tag tag;

  // The next "<" and ">" are each found by one byte search and kept until
  // the scan passes them, so the text is searched once in all.
  std::size_t next_open = find_byte(text, 0, '<');
  std::size_t next_close = find_byte(text, 0, '>');
  std::size_t pos = 0;
  while (next_open != std::string_view::npos || next_close != std::string_view::npos) {
    const bool opens = next_open < next_close;
    const std::size_t delimiter = opens ? next_open : next_close;
    const std::string_view segment = text.substr(pos, delimiter - pos);

    if (in_tag) {
      // The tag's text is only ever the one segment after its "<": a second
      // "<" starts it afresh, and ">" ends the tag.
      tag = classify_tag(segment);
    } else if (skip == TagName::Other) {
      const std::size_t before = output.size();
      append_decoded(output, segment);
      if (in_title) title.append(output, before, std::string::npos);
    }

    if (opens) {
      in_tag = true;
      tag = Tag{};
      next_open = find_byte(text, delimiter + 1, '<');
    } else {
      if (skip != TagName::Other) {
        // While script or style content is dropped only the matching end
        // tag counts; "<" inside a script therefore never ends it.
        if (tag.closing && tag.name == skip) skip = TagName::Other;
      } else if ((tag.name == TagName::Script || tag.name == TagName::Style) && !tag.closing) {
        // A self-closing <script/> also starts skipping, up to a later
        // </script> or to the end of the text.
        skip = tag.name;
      } else if (tag.name == TagName::Title) {
        in_title = !tag.closing;
      } else {
        output += ' ';
      }
      in_tag = false;
      next_close = find_byte(text, delimiter + 1, '>');
    }
    pos = delimiter + 1;
  }
  // The piece after the last delimiter goes to the body only, never to the
  // title, even when a title element is still open: "<title>Hello" has no
  // title.
  if (!in_tag && skip == TagName::Other) append_decoded(output, text.substr(pos));

  collapse_white_space(output);
  ExtractedText result;
  result.text = std::move(output);
  const std::string_view trimmed = utf8::trim(title);
  if (!trimmed.empty()) result.title = std::string(trimmed);
  return result;
}

}  // namespace sorvane
