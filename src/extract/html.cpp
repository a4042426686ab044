#include "extract/html.hpp"

namespace sorvane {

// Placeholder until the HTML converter lands.
ExtractedText html_to_text(std::string_view text) { return {std::string(text), std::nullopt}; }

std::string decode_entities(std::string_view text) { return std::string(text); }

}  // namespace sorvane
