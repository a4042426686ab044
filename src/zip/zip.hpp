// Our ZIP archive reader, written from the PKWARE APPNOTE. It holds the whole
// archive file in memory (read with one call), reads the central directory
// once, and reads stored and DEFLATE entries, checking their CRC-32. An
// entry of a few megabytes at most is inflated with libdeflate straight into
// a buffer of the entry's size; only when libdeflate rejects a stream does
// zlib inflate it again, to tell an incomplete stream from a corrupt one.
// A larger entry is inflated by zlib in pieces of a fixed size that are
// handed on as they come, its CRC-32 and UTF-8 checked as it goes, so that
// no entry costs memory in proportion to its inflated size.
//
// Every entry is read through its own central directory record. Records
// whose stored bytes overlap make the archive invalid, so that no data of
// the file is inflated twice: what one archive can make us inflate is at
// most 1032 times its size (DEFLATE's largest ratio).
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
#include <functional>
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

// The size up to which any archive's entries are read whole (see
// Archive::whole_entry_limit).
inline constexpr std::uint64_t WHOLE_ENTRY_LIMIT = 4 * 1024 * 1024;

// Receives an entry's content piece by piece, in order.
using PieceSink = std::function<void(std::string_view)>;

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
  // implemented", "invalid Zip archive: Overlapping entries" when the
  // stored bytes of two records (from the local header to the end of the
  // data) overlap, or another "invalid Zip archive: {}" text.
  [[nodiscard]] static std::expected<Archive, std::string> from_bytes(std::string bytes);

  // The entries in central directory order. Names are the bytes the archive
  // stores; they stay valid as long as the archive.
  [[nodiscard]] const std::vector<Entry>& entries() const { return entries_; }

  // The size of the archive file in bytes.
  [[nodiscard]] std::uint64_t size() const { return bytes_->size(); }

  // The declared size up to which this archive's entries are best read
  // whole: a few megabytes, and 16 times the archive's size beyond. Reading
  // whole is the faster way (libdeflate), and costs memory in proportion to
  // the entry, which a large archive may spend and a small one that claims
  // huge entries may not.
  [[nodiscard]] std::uint64_t whole_entry_limit() const { return WHOLE_ENTRY_LIMIT + 16 * size(); }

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

  // As `read_text`, with the same failures, but the content goes to `sink`:
  // in one piece when the declared size is at most `whole_limit`, else in
  // pieces of at most 256 KiB as they are inflated, while the content so far
  // is UTF-8. On failure the sink may have had part of the content.
  [[nodiscard]] std::expected<void, std::string> read_text_in_pieces(const Entry& entry, const PieceSink& sink,
                                                                     std::uint64_t whole_limit) const;

 private:
  struct FreeDecompressor {
    void operator()(libdeflate_decompressor* d) const;
  };

  Archive() = default;

  // The stored data of `entry` once its flags, method, local header and
  // sizes hold.
  [[nodiscard]] std::expected<std::string_view, std::string> data_of(const Entry& entry) const;

  // Held behind a pointer so that the entry names viewing it survive moves.
  std::unique_ptr<const std::string> bytes_;
  std::vector<Entry> entries_;
  std::unique_ptr<libdeflate_decompressor, FreeDecompressor> decompressor_;
};

}  // namespace sorvane::zip
