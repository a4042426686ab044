// Test support: builds ZIP archives in memory, so that tests of the ZIP
// reader and of office packages make their own fixtures. Entries are stored
// or deflated (with libdeflate); fields can be overridden to make damaged,
// encrypted, ZIP64 or otherwise unusual archives.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sorvane::test {

// The raw DEFLATE stream of `data` (no zlib or gzip wrapper).
[[nodiscard]] std::string deflate_raw(std::string_view data);

struct ZipEntry {
  std::string name{};
  std::string content{};  // the uncompressed bytes
  // The method written in the headers. With 8 the content is deflated; with
  // any other value it is written as it stands.
  std::uint16_t method = 8;
  // Written as the entry's data instead of the (compressed) content; the
  // sizes in the headers still follow `content` and the written data.
  std::optional<std::string> data{};
  std::optional<std::uint32_t> crc32{};            // written instead of the content's CRC-32
  std::optional<std::uint64_t> uncompressed_size{}; // written instead of the content's size
  // General purpose flags. With bit 3 the local header holds zero sizes and
  // CRC, and a data descriptor follows the data.
  std::uint16_t flags = 0;
  // Sizes and local offset written as 0xFFFFFFFF, with the real values in
  // ZIP64 extra fields of both headers.
  bool zip64 = false;
};

struct ZipOptions {
  std::string comment{};   // the archive comment after the end record
  bool zip64_end = false;  // adds a ZIP64 end record and locator
  std::uint16_t disk = 0;  // written as the end record's disk number
  // The central directory records written, by entry index, in this order
  // (an entry may be named several times, or not at all); by default each
  // entry's once, in order.
  std::optional<std::vector<std::size_t>> directory{};
};

// The bytes of an archive holding `entries` in this order.
[[nodiscard]] std::string make_zip(const std::vector<ZipEntry>& entries, const ZipOptions& options = {});

}  // namespace sorvane::test
