#include "extract/markdown.hpp"

namespace sorvane {

// Placeholder until the Markdown converter lands.
ExtractedText markdown_to_text(std::string_view text) { return {std::string(text), std::nullopt}; }

}  // namespace sorvane
