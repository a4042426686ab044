// HTML to plain text: one left-to-right scan that drops tags, skips script
// and style content, collects the title element and decodes six fixed
// character references. Never fails.
#pragma once

#include <string>
#include <string_view>

#include "extract/extracted_text.hpp"

namespace sorvane {

// The body text (whitespace collapsed to single spaces, no line breaks) and
// the trimmed title, absent when empty.
[[nodiscard]] ExtractedText html_to_text(std::string_view text);

// `text` with &lt; &gt; &quot; &#39; &nbsp; and then &amp; replaced.
[[nodiscard]] std::string decode_entities(std::string_view text);

}  // namespace sorvane
