// Our ZIP archive reader, written from the PKWARE APPNOTE. It holds the whole
// archive file in memory (read with one call), reads the central directory
// once, and reads stored and DEFLATE entries whole, checking their CRC-32.
// DEFLATE data is inflated with libdeflate straight into a buffer of the
// entry's size; only when libdeflate rejects a stream does zlib inflate it
// again, to tell an incomplete stream from a corrupt one.
//
// Every offset, length and count taken from the archive is checked against
// the file before use, and a declared size never decides an allocation on
// its own. Failures are message texts in the forms "invalid Zip archive: {}"
// (a malformed archive), "unsupported Zip archive: {}" (a feature we do not
// read) and "i/o error" (reading the file failed), plus the bare texts of
// damaged entry data: "Invalid checksum", "corrupt deflate stream",
// "incomplete deflate stream" and "stream did not contain valid UTF-8".
// An Archive keeps no state beyond its file bytes, its directory and one
// reusable decompressor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct libdeflate_decompressor;

namespace sorvane::zip {

// One central directory record, with the ZIP64 extra field already applied.
struct Entry {
  std::string_view name;  // the stored name bytes; points into the archive's buffer
  std::uint64_t compressed_size = 0;
  std::uint64_t uncompressed_size = 0;
  std::uint64_t local_header_offset = 0;
  std::uint32_t crc32 = 0;
  std::uint16_t flags = 0;
  std::uint16_t method = 0;
};

class Archive {
 public:
  // Reads the file open on `fd` whole and parses its directory. Takes
  // ownership of `fd` and closes it on every path. Fails with "i/o error"
  // when reading fails, else as `from_bytes` does.
  [[nodiscard]] static std::expected<Archive, std::string> open(int fd);

  // Parses the archive held in `bytes`: finds the end of central directory
  // record (and its ZIP64 form) and reads the whole central directory. Fails
  // with "invalid Zip archive: Could not find EOCD" for data that is no ZIP
  // archive, "unsupported Zip archive: Support for multi-disk files is not
  // implemented", or another "invalid Zip archive: {}" text.
  [[nodiscard]] static std::expected<Archive, std::string> from_bytes(std::string bytes);

  // The entries in central directory order. Names are the bytes the archive
  // stores; they stay valid as long as the archive.
  [[nodiscard]] const std::vector<Entry>& entries() const { return entries_; }

  // The first entry (in directory order) whose name equals `name` byte for
  // byte, or null.
  [[nodiscard]] const Entry* find(std::string_view name) const;

  // The whole uncompressed content of `entry` (one of this archive's). Fails
  // with "unsupported Zip archive: Password required to decrypt file" for an
  // encrypted entry, "unsupported Zip archive: Compression method not
  // supported" for methods other than stored and DEFLATE, "invalid Zip
  // archive: Invalid local file header", "invalid Zip archive: {}" for sizes
  // that cannot hold, "corrupt deflate stream", "incomplete deflate stream",
  // or "Invalid checksum" when the CRC-32 or the size does not match.
  [[nodiscard]] std::expected<std::string, std::string> read(const Entry& entry) const;

  // As `read`, and fails with "stream did not contain valid UTF-8" when the
  // content is not UTF-8.
  [[nodiscard]] std::expected<std::string, std::string> read_text(const Entry& entry) const;

 private:
  struct FreeDecompressor {
    void operator()(libdeflate_decompressor* d) const;
  };

  Archive() = default;

  // Held behind a pointer so that the entry names viewing it survive moves.
  std::unique_ptr<const std::string> bytes_;
  std::vector<Entry> entries_;
  // Indices into entries_, sorted by name and then by index, for `find`.
  std::vector<std::size_t> by_name_;
  std::unique_ptr<libdeflate_decompressor, FreeDecompressor> decompressor_;
};

}  // namespace sorvane::zip
