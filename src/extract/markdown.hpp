// Markdown to plain text, line by line: markers of fences, quotes, headings
// and list items removed, links reduced to their text, emphasis characters
// deleted outside fenced code. Never fails.
#pragma once

#include <string_view>

#include "extract/extracted_text.hpp"

namespace sorvane {

// The converted text (one output line per kept input line, each ending in a
// line feed) and the first "# " heading as title, if any.
[[nodiscard]] ExtractedText markdown_to_text(std::string_view text);

}  // namespace sorvane
