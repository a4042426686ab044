#include "pdf/pdf.hpp"

namespace sorvane {

// Placeholder until the PDF engine lands.
std::expected<std::string, std::string> extract_pdf_text(const std::string&) {
  return std::unexpected(std::string("no text extractor for .pdf"));
}

}  // namespace sorvane
