// Each input is extracted as a word-processing document and as an
// OpenDocument text.
#include <cstddef>
#include <cstdint>

#include "input_file.hpp"
#include "office/office.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& path = sorvane::fuzz::input_file(data, size, ".zip");
  (void)sorvane::extract_package(path, "docx");
  (void)sorvane::extract_package(path, "odt");
  return 0;
}
