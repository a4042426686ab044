// Each input is collected twice: with the word-processing element lists and
// with the OpenDocument ones.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "xml/xml.hpp"

using namespace std::string_view_literals;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static constexpr std::array word_text{"w:t"sv};
  static constexpr std::array word_break{"w:p"sv};
  static constexpr std::array odf_text{"text:p"sv, "text:h"sv};
  const std::string_view xml(reinterpret_cast<const char*>(data), size);
  (void)sorvane::collect_element_text(xml, word_text, word_break);
  (void)sorvane::collect_element_text(xml, odf_text, odf_text);
  return 0;
}
