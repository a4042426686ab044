// The XML text collector: pulls the character data of chosen elements out of
// one XML document held in memory, in a single forward pass. It builds no
// tree, validates nothing and ignores namespaces: element names are compared
// as the bytes written in the tag, prefix included. It never fails; damaged
// markup can only end the scan early or let stray markup through as text.
// No state between calls.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace sorvane {

// The text gathered from `xml` while at least one element named in
// `text_elements` is open, with character references decoded and CDATA
// sections copied verbatim; the end tag of any element named in
// `break_elements` appends a line feed. Self-closing tags have no effect.
// Returns a new string; the input is only read.
[[nodiscard]] std::string collect_element_text(std::string_view xml,
                                               std::span<const std::string_view> text_elements,
                                               std::span<const std::string_view> break_elements);

}  // namespace sorvane
