// PDF documents: the text of every page, produced by our content-stream
// interpreter over qpdf and laid out by the plain-text sink. Every failure
// inside, ours or the library's, comes back as a reason text.
#pragma once

#include <expected>
#include <string>

namespace sorvane {

// The text of all pages of the PDF at `path` (not yet normalised), or the
// failure reason.
[[nodiscard]] std::expected<std::string, std::string> extract_pdf_text(const std::string& path);

}  // namespace sorvane
