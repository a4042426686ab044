/*
 * Passes each raw input to the HTML-to-text converter, discarding the result.
 */
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "extract/html.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)sorvane::html_to_text(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
