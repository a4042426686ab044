// Glob patterns that select corpus files by their address. A pattern is its
// configured text, interpreted afresh at each match: "/" separates segments,
// a whole segment "**" spans any number of address segments, "*" any run of
// code points within one segment and "?" exactly one code point; every
// other character stands for itself. Stateless; matching never fails.
#pragma once

#include <string>
#include <string_view>

namespace sorvane {

// An include or exclude pattern, exactly as configured.
using GlobPattern = std::string;

// True when `pattern` describes the whole of `address`, segment for
// segment. Both are UTF-8 text; any bytes are accepted (a byte that starts
// no valid sequence counts as one U+FFFD).
[[nodiscard]] bool glob_match(std::string_view pattern, std::string_view address);

}  // namespace sorvane
