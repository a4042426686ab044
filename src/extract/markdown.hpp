// Markdown to plain text, line by line: markers of fences, block quotes,
// headings and list items removed, links and images reduced to their text,
// link reference definitions dropped, and the emphasis characters "*", "_"
// and the backquote deleted outside fenced code, which is copied verbatim.
// HTML inside the text is left alone. Keeps no state between calls and never
// fails.
#pragma once

#include <string_view>

#include "extract/extracted_text.hpp"

namespace sorvane {

// The converted text of `text` (one output line, ending in a line feed, per
// kept input line; empty lines stay) and, as title, the trimmed rest of the
// first line that begins with "# ", absent when there is none or it is empty.
[[nodiscard]] ExtractedText markdown_to_text(std::string_view text);

}  // namespace sorvane
