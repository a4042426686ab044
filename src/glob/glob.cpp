#include "glob/glob.hpp"

#include <cstddef>
#include <cstdint>
#include <unordered_set>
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
// number of address segments. Behind a second "**" the same (pattern,
// address) position is reached from many starts of the first, so failed
// positions are recorded there and tried once: otherwise "**/a*/**/a*/..."
// against a deep address takes time exponential in the number of "**".
class SegmentSearch {
 public:
  SegmentSearch(const std::vector<std::string_view>& pattern, const std::vector<std::string_view>& address)
      : pattern_(pattern), address_(address) {}

  bool matches(std::size_t pi, std::size_t ai, bool nested = false) {
    while (pi < pattern_.size()) {
      if (pattern_[pi] == "**") {
        while (pi + 1 < pattern_.size() && pattern_[pi + 1] == "**") ++pi;
        // Longest suffix first.
        for (std::size_t start = ai; start <= address_.size(); ++start) {
          const std::uint64_t key = (static_cast<std::uint64_t>(pi) << 32) | start;
          if (nested && failed_.contains(key)) continue;
          if (matches(pi + 1, start, true)) return true;
          if (nested) failed_.insert(key);
        }
        return false;
      }
      if (ai >= address_.size()) return false;
      if (!segment_matches(pattern_[pi], address_[ai])) return false;
      ++pi;
      ++ai;
    }
    return ai == address_.size();
  }

 private:
  const std::vector<std::string_view>& pattern_;
  const std::vector<std::string_view>& address_;
  std::unordered_set<std::uint64_t> failed_;  // (pattern index << 32) | address index
};

}  // namespace

bool glob_match(std::string_view pattern, std::string_view address) {
  const std::vector<std::string_view> pattern_segments = segments_of(pattern);
  const std::vector<std::string_view> address_segments = segments_of(address);
  return SegmentSearch(pattern_segments, address_segments).matches(0, 0);
}

}  // namespace sorvane
