// The input is a pattern and an address, split at the first NUL or line feed.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "glob/glob.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find_first_of(std::string_view("\0\n", 2));
  if (split == std::string_view::npos) {
    (void)sorvane::glob_match(input, input);
    return 0;
  }
  (void)sorvane::glob_match(input.substr(0, split), input.substr(split + 1));
  return 0;
}
