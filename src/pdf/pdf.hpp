// PDF documents: the text of every page, produced by our content-stream
// interpreter over qpdf and laid out by the plain-text sink. Every failure
// inside, ours or the library's, comes back as a reason text; nothing is
// ever written on standard output or standard error. No state is kept
// between calls.
#pragma once

#include <expected>
#include <string>

namespace sorvane {

// The text of all pages of the PDF at `path` (not yet normalised), or the
// failure reason: "the PDF could not be read: PDF error: {}" with the IO,
// header, decryption or qpdf error inside, or "the PDF is malformed" for a
// fault of the engine itself.
[[nodiscard]] std::expected<std::string, std::string> extract_pdf_text(const std::string& path);

}  // namespace sorvane
