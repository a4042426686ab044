#include "extract/markdown.hpp"

#include <cstddef>
#include <cstring>
#include <optional>
#include <string>

#include "utf8/utf8.hpp"

namespace sorvane {
namespace {

// Walks the lines of a text: each line feed ends a line and is not part of
// it, one carriage return right before it goes too, a final line feed starts
// no further line, and text after the last line feed is a last line.
class Lines {
 public:
  explicit Lines(std::string_view text) : text_(text) {}

  // Stores the next line in `line` and returns true, or returns false when
  // the text is exhausted.
  bool next(std::string_view& line) {
    if (pos_ >= text_.size()) return false;
    const void* hit = std::memchr(text_.data() + pos_, '\n', text_.size() - pos_);
    if (hit == nullptr) {
      // A carriage return at the very end is not followed by a line feed
      // and therefore stays.
      line = text_.substr(pos_);
      pos_ = text_.size();
      return true;
    }
    const std::size_t end = static_cast<std::size_t>(static_cast<const char*>(hit) - text_.data());
    line = text_.substr(pos_, end - pos_);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    pos_ = end + 1;
    return true;
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

// The title: the rest of the first line that begins with "# ", trimmed. The
// line is not trimmed first, fences are not considered, and an empty first
// heading means no title even when a later one would qualify.
std::optional<std::string> find_title(std::string_view text) {
  Lines lines(text);
  std::string_view line;
  while (lines.next(line)) {
    if (!line.starts_with("# ")) continue;
    const std::string_view title = utf8::trim(line.substr(2));
    if (title.empty()) return std::nullopt;
    return std::string(title);
  }
  return std::nullopt;
}

// Appends `piece` to `out` without the emphasis and code-span characters
// "*", "_" and the backquote.
void append_filtered(std::string& out, std::string_view piece) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < piece.size(); ++i) {
    const char c = piece[i];
    if (c == '*' || c == '_' || c == '`') {
      out.append(piece, start, i - start);
      start = i + 1;
    }
  }
  out.append(piece, start);
}

// The line after its block-quote, heading and list markers.
std::string_view strip_markers(std::string_view x) {
  // Block-quote markers: only ">" and the plain space belong to the run.
  std::size_t i = 0;
  while (i < x.size() && (x[i] == '>' || x[i] == ' ')) ++i;
  // Heading markers need no space after them: "#Title" is Title.
  while (i < x.size() && x[i] == '#') ++i;
  std::string_view t = utf8::trim_start(x.substr(i));

  // At most one list marker, and nothing trimmed after it, so "-  a" keeps a
  // leading space. "1) item" is not a marker.
  if (t.size() >= 2 && (t[0] == '-' || t[0] == '*' || t[0] == '+') && t[1] == ' ') {
    t.remove_prefix(2);
  } else {
    std::size_t digits = 0;
    while (digits < t.size() && t[digits] >= '0' && t[digits] <= '9') ++digits;
    if (digits > 0 && t.size() >= digits + 2 && t[digits] == '.' && t[digits + 1] == ' ') {
      t.remove_prefix(digits + 2);
    }
  }
  return t;
}

// True for a link reference definition such as "[id]: /target": a "[" first,
// and a "]:" with no space before it. "[my id]: x" is ordinary text.
bool is_link_definition(std::string_view x) {
  if (x.empty() || x.front() != '[') return false;
  const std::size_t colon = x.find("]:");
  if (colon == std::string_view::npos) return false;
  return x.substr(0, colon).find(' ') == std::string_view::npos;
}

// Appends `t` to `out` with links and images reduced to their text: the
// brackets go, and so does a following "(target)" or "[label]", and any run
// of "!" right before a "[". Then the emphasis characters are deleted.
void append_without_links(std::string& out, std::string_view t) {
  std::string_view rest = t;
  while (true) {
    const std::size_t open = rest.find('[');
    if (open == std::string_view::npos) {
      append_filtered(out, rest);
      return;
    }
    std::string_view before = rest.substr(0, open);
    // The "!" of an image goes, and with it any other "!" that touches the
    // bracket: "Wow!![x](y)" becomes "Wowx".
    while (!before.empty() && before.back() == '!') before.remove_suffix(1);
    append_filtered(out, before);
    rest.remove_prefix(open + 1);

    const std::size_t close = rest.find(']');
    if (close == std::string_view::npos) {
      out += '[';
      append_filtered(out, rest);
      return;
    }
    append_filtered(out, rest.substr(0, close));
    rest.remove_prefix(close + 1);
    if (rest.empty()) return;

    char closer = 0;
    if (rest.front() == '(') closer = ')';
    else if (rest.front() == '[') closer = ']';
    if (closer != 0) {
      const std::size_t end = rest.find(closer);
      // An unclosed target swallows the rest of the line.
      if (end == std::string_view::npos) return;
      rest.remove_prefix(end + 1);
    }
  }
}

}  // namespace

ExtractedText markdown_to_text(std::string_view text) {
  ExtractedText result;
  result.title = find_title(text);

  std::string& out = result.text;
  // Every output line is at most as long as its input line plus a line
  // feed, and only a last line without a line feed gains a byte.
  out.reserve(text.size() + 1);
  bool in_code = false;
  Lines lines(text);
  std::string_view line;
  while (lines.next(line)) {
    const std::string_view x = utf8::trim_start(line);
    // A fence is recognised by its first three bytes alone, so "```python"
    // and "~~~~" are fences too, and any fence line ends a code block.
    if (x.size() >= 3 && (x.starts_with("```") || x.starts_with("~~~"))) {
      in_code = !in_code;
      continue;
    }
    if (in_code) {
      out.append(line);
      out += '\n';
      continue;
    }
    if (is_link_definition(x)) continue;
    append_without_links(out, strip_markers(x));
    out += '\n';
  }
  return result;
}

}  // namespace sorvane
