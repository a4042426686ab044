// The result of a text-like converter: the text and, where the format has
// one, the document's own title.
#pragma once

#include <optional>
#include <string>

namespace sorvane {

struct ExtractedText {
  std::string text;
  std::optional<std::string> title;
};

}  // namespace sorvane
