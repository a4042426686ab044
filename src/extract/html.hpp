// HTML to plain text: one left-to-right scan in which a tag runs from a "<"
// to the next ">". It builds no tree and reads no attributes; it drops the
// content of script and style elements, collects the text of title
// elements, decodes six fixed character references and puts a space where
// any other tag stood. Keeps no state between calls and never fails.
#pragma once

#include <string>
#include <string_view>

#include "extract/extracted_text.hpp"

namespace sorvane {

// The body text of `text` (every run of whitespace collapsed to one space,
// no line breaks, nothing at either end) and the trimmed text of its title
// elements, absent when that is empty. Accepts any input; malformed markup
// only shapes the result.
[[nodiscard]] ExtractedText html_to_text(std::string_view text);

// `text` with &lt; &gt; &quot; &#39; &nbsp; (a plain space) and then &amp;
// replaced; every other reference stays as written, and "&amp;lt;" gives
// "&lt;".
[[nodiscard]] std::string decode_entities(std::string_view text);

}  // namespace sorvane
