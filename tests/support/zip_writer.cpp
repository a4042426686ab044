/*
 * Builds ZIP archive bytes in memory for tests. For each entry, the local header, the data and an
 * optional data descriptor go straight into the output, while that entry's central directory
 * record is built in a separate string. After the last entry, the records are joined in the chosen
 * order, followed by an optional ZIP64 end record and locator and then the end record. Every
 * offset is the output's length at the moment its piece starts, so the order of the appends is
 * what keeps the offsets right.
 */
#include "support/zip_writer.hpp"

#include <libdeflate.h>
#include <stdexcept>

namespace sorvane::test {
namespace {

// Writes the low byte first (little-endian); bits above the sixteenth are dropped, so 0x12345 is
// written as 0x45 0x23.
void put16(std::string& out, std::uint64_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}
// Wider fields are pairs of narrower ones, low half first; put64 is built from put32 the same way.
void put32(std::string& out, std::uint64_t v) {
  put16(out, v & 0xFFFF);
  put16(out, (v >> 16) & 0xFFFF);
}
void put64(std::string& out, std::uint64_t v) {
  put32(out, v & 0xFFFFFFFF);
  put32(out, v >> 32);
}

}  // namespace

// The output buffer is sized to libdeflate's bound for this input, so a zero result is treated as
// failure and not as a buffer that was too small. The compressor is freed before that check, so a
// failure does not leak it.
std::string deflate_raw(std::string_view data) {
  libdeflate_compressor* c = libdeflate_alloc_compressor(6);
  if (c == nullptr) throw std::runtime_error("libdeflate_alloc_compressor failed");
  std::string out(libdeflate_deflate_compress_bound(c, data.size()), '\0');
  const std::size_t n = libdeflate_deflate_compress(c, data.data(), data.size(), out.data(), out.size());
  libdeflate_free_compressor(c);
  if (n == 0) throw std::runtime_error("libdeflate_deflate_compress failed");
  out.resize(n);
  return out;
}

std::string make_zip(const std::vector<ZipEntry>& entries, const ZipOptions& options) {
  std::string out;
  std::vector<std::string> records;
  for (const ZipEntry& e : entries) {
    std::string& directory = records.emplace_back();
    // An explicit data override wins; otherwise method 8 deflates the content and any other method
    // writes it raw.
    const std::string data = e.data ? *e.data : e.method == 8 ? deflate_raw(e.content) : e.content;
    // The CRC is taken from the content and never from `data`, so overridden data still carries
    // the content's CRC.
    const std::uint32_t crc =
        e.crc32 ? *e.crc32 : static_cast<std::uint32_t>(libdeflate_crc32(0, e.content.data(), e.content.size()));
    const std::uint64_t usize = e.uncompressed_size ? *e.uncompressed_size : e.content.size();
    const std::uint64_t csize = data.size();
    // The local header starts here; the central record and the ZIP64 extra field point back to
    // this offset.
    const std::uint64_t offset = out.size();
    const bool descriptor = (e.flags & 0x0008) != 0;

    // Local ZIP64 extra field (tag 1, 16 bytes): uncompressed size, then compressed size; both are
    // zero when a descriptor carries them.
    std::string local_extra;
    if (e.zip64) {
      put16(local_extra, 0x0001);
      put16(local_extra, 16);
      put64(local_extra, descriptor ? 0 : usize);
      put64(local_extra, descriptor ? 0 : csize);
    }
    put32(out, 0x04034b50);
    put16(out, e.zip64 ? 45 : 20);
    put16(out, e.flags);
    put16(out, e.method);
    put32(out, 0);  // time and date
    put32(out, descriptor ? 0 : crc);
    // With ZIP64, 0xFFFFFFFF tells a reader to take the size from the extra field.
    put32(out, descriptor ? 0 : e.zip64 ? 0xFFFFFFFF : csize);
    put32(out, descriptor ? 0 : e.zip64 ? 0xFFFFFFFF : usize);
    put16(out, e.name.size());
    put16(out, local_extra.size());
    out += e.name;
    out += local_extra;
    out += data;
    // The descriptor uses 8-byte sizes under ZIP64 and 4-byte sizes otherwise, after its signature
    // and the CRC.
    if (descriptor) {
      put32(out, 0x08074b50);
      put32(out, crc);
      if (e.zip64) {
        put64(out, csize);
        put64(out, usize);
      } else {
        put32(out, csize);
        put32(out, usize);
      }
    }

    // The central extra field is 24 bytes (sizes and the local offset), because all three of its
    // 32-bit fields hold 0xFFFFFFFF under ZIP64.
    std::string central_extra;
    if (e.zip64) {
      put16(central_extra, 0x0001);
      put16(central_extra, 24);
      put64(central_extra, usize);
      put64(central_extra, csize);
      put64(central_extra, offset);
    }
    put32(directory, 0x02014b50);
    put16(directory, e.zip64 ? 45 : 20);
    put16(directory, e.zip64 ? 45 : 20);
    put16(directory, e.flags);
    put16(directory, e.method);
    put32(directory, 0);
    put32(directory, crc);
    put32(directory, e.zip64 ? 0xFFFFFFFF : csize);
    put32(directory, e.zip64 ? 0xFFFFFFFF : usize);
    put16(directory, e.name.size());
    put16(directory, central_extra.size());
    put16(directory, 0);  // comment
    put16(directory, 0);  // disk start
    put16(directory, 0);  // internal attributes
    put32(directory, 0);  // external attributes
    put32(directory, e.zip64 ? 0xFFFFFFFF : offset);
    directory += e.name;
    directory += central_extra;
  }

  std::string directory;
  std::size_t record_count = 0;
  if (options.directory) {
    // at() throws std::out_of_range for an index past the entries. A repeated index writes the
    // same record twice and counts twice.
    for (const std::size_t i : *options.directory) directory += records.at(i);
    record_count = options.directory->size();
  } else {
    for (const std::string& record : records) directory += record;
    record_count = records.size();
  }
  // The directory begins right after the last entry's data or descriptor.
  const std::uint64_t directory_offset = out.size();
  out += directory;
  if (options.zip64_end) {
    // The locator written below stores this offset of the ZIP64 end record.
    const std::uint64_t record = out.size();
    put32(out, 0x06064b50);
    // 44 = 2 + 2 + 4 + 4 + 8 + 8 + 8 + 8, the fields after the signature and this size.
    put64(out, 44);  // size of the rest of the record
    put16(out, 45);
    put16(out, 45);
    put32(out, 0);
    put32(out, 0);
    put64(out, record_count);
    put64(out, record_count);
    put64(out, directory.size());
    put64(out, directory_offset);
    // Locator: disk 0 holds the ZIP64 end record, followed by its offset and a total of 1 disk.
    put32(out, 0x07064b50);
    put32(out, 0);
    put64(out, record);
    put32(out, 1);
  }
  put32(out, 0x06054b50);
  put16(out, options.disk);
  put16(out, 0);
  // With a ZIP64 end record, the count, size and offset fields become sentinels that send a reader
  // to it.
  put16(out, options.zip64_end ? 0xFFFF : record_count);
  put16(out, options.zip64_end ? 0xFFFF : record_count);
  put32(out, options.zip64_end ? 0xFFFFFFFF : directory.size());
  put32(out, options.zip64_end ? 0xFFFFFFFF : directory_offset);
  put16(out, options.comment.size());
  out += options.comment;
  return out;
}

}  // namespace sorvane::test
