#include "glob/glob.hpp"

#include <cstddef>
#include <vector>

#include "utf8/utf8.hpp"

namespace sorvane {

namespace {

// The text split at every "/"; empty segments are kept, and the empty text
// is one empty segment.
std::vector<std::string_view> segments_of(std::string_view text) {
  std::vector<std::string_view> segments;
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = text.find('/', start);
    if (slash == std::string_view::npos) {
      segments.push_back(text.substr(start));
      return segments;
    }
    segments.push_back(text.substr(start, slash - start));
    start = slash + 1;
  }
}

// One pattern segment against one address segment, both walked by code
// point. A star remembers where it stood; on a mismatch the match resumes
// one code point further in the text after the last star, so the work is
// bounded by the product of the two lengths. Positions are byte offsets.
bool segment_matches(std::string_view p, std::string_view t) {
  std::size_t i = 0;
  std::size_t j = 0;
  bool star_seen = false;
  std::size_t star = 0;  // byte offset of the last star in p
  std::size_t m = 0;     // byte offset in t where that star's run ends
  while (j < t.size()) {
    if (i < p.size() && p[i] == '*') {
      star_seen = true;
      star = i;
      m = j;
      ++i;
      continue;
    }
    if (i < p.size()) {
      std::size_t next_i = i;
      std::size_t next_j = j;
      const char32_t pc = utf8::next_code_point(p, next_i);
      const char32_t tc = utf8::next_code_point(t, next_j);
      if (pc == U'?' || pc == tc) {
        i = next_i;
        j = next_j;
        continue;
      }
    }
    if (!star_seen) return false;
    i = star + 1;
    (void)utf8::next_code_point(t, m);
    j = m;
  }
  while (i < p.size() && p[i] == '*') ++i;
  return i == p.size();
}

// The pattern segments from `pi` on against the address segments from `ai`
// on. Recursion happens only at a "**" segment; runs of "**" are taken as
// one (they admit exactly the same suffixes), so the depth is bounded by the
// number of address segments.
bool segments_match(const std::vector<std::string_view>& pattern, std::size_t pi,
                    const std::vector<std::string_view>& address, std::size_t ai) {
  while (pi < pattern.size()) {
    if (pattern[pi] == "**") {
      while (pi + 1 < pattern.size() && pattern[pi + 1] == "**") ++pi;
      // Longest suffix first.
      for (std::size_t start = ai; start <= address.size(); ++start) {
        if (segments_match(pattern, pi + 1, address, start)) return true;
      }
      return false;
    }
    if (ai >= address.size()) return false;
    if (!segment_matches(pattern[pi], address[ai])) return false;
    ++pi;
    ++ai;
  }
  return ai == address.size();
}

}  // namespace

bool glob_match(std::string_view pattern, std::string_view address) {
  return segments_match(segments_of(pattern), 0, segments_of(address), 0);
}

}  // namespace sorvane
