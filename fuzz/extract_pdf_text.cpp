/*
 * Writes each input to a temporary .pdf file and extracts its text.
 */
#include <cstddef>
#include <cstdint>

#include "input_file.hpp"
#include "pdf/pdf.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)sorvane::extract_pdf_text(sorvane::fuzz::input_file(data, size, ".pdf"));
  return 0;
}
