// Each input is collected with the word-processing element lists and with
// the OpenDocument ones, whole and fed in pieces whose sizes the input's
// own bytes choose; the two must agree.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "xml/xml.hpp"

using namespace std::string_view_literals;

namespace {

void check_pieces(std::string_view xml, std::span<const std::string_view> text,
                  std::span<const std::string_view> breaks) {
  const std::string whole = sorvane::collect_element_text(xml, text, breaks);
  sorvane::TextCollector collector(text, breaks);
  std::size_t at = 0;
  for (std::size_t i = 0; at < xml.size(); ++i) {
    // Piece sizes of 1 to 32 bytes, taken from the input itself.
    const std::size_t size = 1 + static_cast<unsigned char>(xml[(i * 7) % xml.size()]) % 32;
    collector.feed(xml.substr(at, size));
    at += size;
  }
  if (collector.finish() != whole) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static constexpr std::array word_text{"w:t"sv};
  static constexpr std::array word_break{"w:p"sv};
  static constexpr std::array odf_text{"text:p"sv, "text:h"sv};
  const std::string_view xml(reinterpret_cast<const char*>(data), size);
  check_pieces(xml, word_text, word_break);
  check_pieces(xml, odf_text, odf_text);
  return 0;
}
