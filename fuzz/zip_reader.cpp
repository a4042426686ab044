// Opens the input as an archive and reads every entry: as bytes, as text,
// and as text in pieces.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "zip/zip.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto archive = sorvane::zip::Archive::from_bytes(std::string(reinterpret_cast<const char*>(data), size));
  if (!archive) return 0;
  for (const sorvane::zip::Entry& entry : archive->entries()) {
    (void)archive->read(entry);
    (void)archive->read_text(entry);
    (void)archive->read_text_in_pieces(entry, [](std::string_view) {}, 0);
  }
  return 0;
}
