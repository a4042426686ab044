/*
 * Reads a file whole and returns its bytes only when they are valid UTF-8, passing read errors
 * through unchanged.
 */
#include "extract/text_file.hpp"

#include "sys/sys.hpp"
#include "utf8/utf8.hpp"

namespace sorvane {

std::expected<std::string, std::string> read_text_file(const std::string& path) {
  auto content = sys::read_whole_file(path);
  if (!content) return content;
  if (!utf8::is_valid(*content)) return std::unexpected(std::string("not text"));
  return content;
}

}  // namespace sorvane
