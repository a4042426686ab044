#include "zip/zip.hpp"

#define ZLIB_CONST
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <libdeflate.h>
#include <new>
#include <stdexcept>
#include <unistd.h>

#include "sys/sys.hpp"
#include "utf8/utf8.hpp"

namespace sorvane::zip {
namespace {

// Signatures, APPNOTE 4.3.7, 4.3.12, 4.3.14, 4.3.15 and 4.3.16.
constexpr std::uint32_t LOCAL_HEADER_SIGNATURE = 0x04034b50;
constexpr std::uint32_t CENTRAL_HEADER_SIGNATURE = 0x02014b50;
constexpr std::uint32_t EOCD_SIGNATURE = 0x06054b50;
constexpr std::uint32_t ZIP64_EOCD_SIGNATURE = 0x06064b50;
constexpr std::uint32_t ZIP64_LOCATOR_SIGNATURE = 0x07064b50;

constexpr std::size_t LOCAL_HEADER_SIZE = 30;
constexpr std::size_t CENTRAL_HEADER_SIZE = 46;
constexpr std::size_t EOCD_SIZE = 22;
constexpr std::size_t ZIP64_EOCD_SIZE = 56;
constexpr std::size_t ZIP64_LOCATOR_SIZE = 20;
constexpr std::size_t MAX_COMMENT = 0xFFFF;

// APPNOTE 4.4.4: bit 0 marks an encrypted entry (bit 6, strong encryption,
// always comes with it).
constexpr std::uint16_t FLAG_ENCRYPTED = 0x0001;
// APPNOTE 4.4.5.
constexpr std::uint16_t METHOD_STORED = 0;
constexpr std::uint16_t METHOD_DEFLATE = 8;
// APPNOTE 4.5.2: the ZIP64 extended information extra field.
constexpr std::uint16_t ZIP64_EXTRA_ID = 0x0001;

// Each bit of a DEFLATE stream yields at most 129 bytes (a 258-byte match
// coded in one bit for its length and one for its distance), so no stream
// expands more than 1032-fold.
constexpr std::uint64_t MAX_DEFLATE_RATIO = 1032;

// Failures of entry data, named once for the several places that find them.
constexpr std::string_view INVALID_CHECKSUM = "Invalid checksum";
constexpr std::string_view CORRUPT_STREAM = "corrupt deflate stream";
constexpr std::string_view NOT_UTF8 = "stream did not contain valid UTF-8";

// The size of the pieces a large entry is inflated in.
constexpr std::size_t PIECE_SIZE = 256 * 1024;

std::string invalid(std::string_view description) { return "invalid Zip archive: " + std::string(description); }
std::string unsupported(std::string_view description) {
  return "unsupported Zip archive: " + std::string(description);
}

// Little-endian field readers; the caller has checked that the bytes exist.
std::uint16_t u16(std::string_view b, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) |
                                    (static_cast<unsigned char>(b[at + 1]) << 8));
}
std::uint32_t u32(std::string_view b, std::size_t at) {
  return static_cast<std::uint32_t>(u16(b, at)) | (static_cast<std::uint32_t>(u16(b, at + 2)) << 16);
}
std::uint64_t u64(std::string_view b, std::size_t at) {
  return static_cast<std::uint64_t>(u32(b, at)) | (static_cast<std::uint64_t>(u32(b, at + 4)) << 32);
}

// True when [offset, offset + length) lies inside a buffer of `size` bytes.
bool fits(std::uint64_t offset, std::uint64_t length, std::uint64_t size) {
  return offset <= size && length <= size - offset;
}

// Where the central directory lies, from the end records.
struct Directory {
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  std::uint64_t count = 0;
};

// APPNOTE 4.3.16: the end of central directory record sits at the very end
// of the file, followed only by its comment of up to 65535 bytes. Searching
// backwards finds the last signature whose comment fits in the file.
std::expected<std::size_t, std::string> find_eocd(std::string_view b) {
  if (b.size() < EOCD_SIZE) return std::unexpected(invalid("Could not find EOCD"));
  const std::size_t last = b.size() - EOCD_SIZE;
  const std::size_t first = last > MAX_COMMENT ? last - MAX_COMMENT : 0;
  for (std::size_t pos = last + 1; pos-- > first;) {
    if (b[pos] != 'P' || u32(b, pos) != EOCD_SIGNATURE) continue;
    if (u16(b, pos + 20) <= b.size() - pos - EOCD_SIZE) return pos;
  }
  return std::unexpected(invalid("Could not find EOCD"));
}

std::expected<Directory, std::string> read_end_records(std::string_view b) {
  const auto eocd = find_eocd(b);
  if (!eocd) return std::unexpected(eocd.error());
  const std::size_t at = *eocd;
  const std::string multi_disk = unsupported("Support for multi-disk files is not implemented");

  // APPNOTE 4.3.15: a ZIP64 locator, when present, sits right before the
  // end record and points to the ZIP64 end record (4.3.14), whose 64-bit
  // fields replace the end record's (which may all be set to -1).
  if (at >= ZIP64_LOCATOR_SIZE && u32(b, at - ZIP64_LOCATOR_SIZE) == ZIP64_LOCATOR_SIGNATURE) {
    const std::size_t locator = at - ZIP64_LOCATOR_SIZE;
    if (u32(b, locator + 4) != 0 || u32(b, locator + 16) > 1) return std::unexpected(multi_disk);
    const std::uint64_t record = u64(b, locator + 8);
    if (!fits(record, ZIP64_EOCD_SIZE, locator) || u32(b, record) != ZIP64_EOCD_SIGNATURE) {
      return std::unexpected(invalid("Invalid ZIP64 end of central directory record"));
    }
    if (u32(b, record + 16) != 0 || u32(b, record + 20) != 0) return std::unexpected(multi_disk);
    const Directory dir{u64(b, record + 48), u64(b, record + 40), u64(b, record + 32)};
    // The directory lies before the end records that describe it.
    if (!fits(dir.offset, dir.size, record)) return std::unexpected(invalid("Invalid central directory size or offset"));
    return dir;
  }

  // A single-file archive is disk 0 and holds its directory there; the last
  // part of a split archive carries a higher number.
  if (u16(b, at + 4) != 0 || u16(b, at + 6) != 0) return std::unexpected(multi_disk);
  const Directory dir{u32(b, at + 16), u32(b, at + 12), u16(b, at + 10)};
  if (!fits(dir.offset, dir.size, at)) return std::unexpected(invalid("Invalid central directory size or offset"));
  return dir;
}

// APPNOTE 4.5.3: in the ZIP64 extra field, each value whose 32-bit (or, for
// the disk, 16-bit) field is all ones follows in a fixed order. A field that
// is missing leaves the 32-bit value as it stands.
void apply_zip64_extra(std::string_view extra, Entry& e, bool wide_usize, bool wide_csize, bool wide_offset) {
  std::size_t pos = 0;
  while (extra.size() - pos >= 4) {
    const std::uint16_t id = u16(extra, pos);
    const std::uint16_t length = u16(extra, pos + 2);
    pos += 4;
    if (length > extra.size() - pos) return;
    if (id == ZIP64_EXTRA_ID) {
      const std::string_view field = extra.substr(pos, length);
      std::size_t at = 0;
      const auto take = [&](std::uint64_t& value) {
        if (field.size() - at < 8) return;
        value = u64(field, at);
        at += 8;
      };
      if (wide_usize) take(e.uncompressed_size);
      if (wide_csize) take(e.compressed_size);
      if (wide_offset) take(e.local_header_offset);
      return;
    }
    pos += length;
  }
}

std::expected<std::vector<Entry>, std::string> read_central_directory(std::string_view b, const Directory& dir) {
  const std::string_view cd = b.substr(dir.offset, dir.size);
  std::vector<Entry> entries;
  // The count is only a claim: never reserve more than the directory can hold.
  entries.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(dir.count, cd.size() / CENTRAL_HEADER_SIZE)));
  std::size_t pos = 0;
  for (std::uint64_t i = 0; i < dir.count; ++i) {
    // APPNOTE 4.3.12.
    if (cd.size() - pos < CENTRAL_HEADER_SIZE || u32(cd, pos) != CENTRAL_HEADER_SIGNATURE) {
      return std::unexpected(invalid("Invalid central directory file header"));
    }
    const std::size_t name_length = u16(cd, pos + 28);
    const std::size_t extra_length = u16(cd, pos + 30);
    const std::size_t comment_length = u16(cd, pos + 32);
    const std::size_t variable = name_length + extra_length + comment_length;
    if (cd.size() - pos - CENTRAL_HEADER_SIZE < variable) {
      return std::unexpected(invalid("Invalid central directory file header"));
    }
    Entry e;
    e.flags = u16(cd, pos + 8);
    e.method = u16(cd, pos + 10);
    e.crc32 = u32(cd, pos + 16);
    e.compressed_size = u32(cd, pos + 20);
    e.uncompressed_size = u32(cd, pos + 24);
    e.local_header_offset = u32(cd, pos + 42);
    e.name = cd.substr(pos + CENTRAL_HEADER_SIZE, name_length);
    apply_zip64_extra(cd.substr(pos + CENTRAL_HEADER_SIZE + name_length, extra_length), e,
                      e.uncompressed_size == 0xFFFFFFFF, e.compressed_size == 0xFFFFFFFF,
                      e.local_header_offset == 0xFFFFFFFF);
    entries.push_back(e);
    pos += CENTRAL_HEADER_SIZE + variable;
  }
  return entries;
}

// Two records whose stored bytes overlap (the same local header named twice,
// or data that runs into another entry) would let a small archive have the
// same data inflated again and again. An entry's stored bytes run from its
// local header to the end of its data; entries whose local header or data
// does not lie in the file cannot be read at all and are left to fail when
// they are.
std::expected<void, std::string> check_no_overlap(std::string_view b, const std::vector<Entry>& entries) {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> spans;
  spans.reserve(entries.size());
  for (const Entry& e : entries) {
    const std::uint64_t local = e.local_header_offset;
    if (!fits(local, LOCAL_HEADER_SIZE, b.size()) || u32(b, local) != LOCAL_HEADER_SIGNATURE) continue;
    const std::uint64_t data = local + LOCAL_HEADER_SIZE + u16(b, local + 26) + u16(b, local + 28);
    if (!fits(data, e.compressed_size, b.size())) continue;
    spans.emplace_back(local, data + e.compressed_size);
  }
  std::sort(spans.begin(), spans.end());
  for (std::size_t i = 1; i < spans.size(); ++i) {
    if (spans[i].first < spans[i - 1].second) return std::unexpected(invalid("Overlapping entries"));
  }
  return {};
}

// A zlib inflate stream for raw DEFLATE data, ended on every path. A stream
// that cannot be set up for want of memory throws std::bad_alloc, like any
// other allocation.
class Inflater {
 public:
  Inflater() {
    const int code = inflateInit2(&zs_, -MAX_WBITS);
    if (code == Z_MEM_ERROR) throw std::bad_alloc();
    ok_ = code == Z_OK;
  }
  ~Inflater() {
    if (ok_) inflateEnd(&zs_);
  }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;

  [[nodiscard]] bool ok() const { return ok_; }
  z_stream& stream() { return zs_; }

 private:
  z_stream zs_{};
  bool ok_ = false;
};

// Inflates `in` with zlib, expecting exactly `size` bytes, into `buffer` of
// `buffer_size` bytes. When the buffer is smaller than `size` it is reused:
// each time it is full its bytes go to `take` (and the last bytes once the
// stream ends). zlib's result codes tell an incomplete stream from a corrupt
// one, which libdeflate cannot; the outcome does not depend on the size of
// the buffer. Succeeds only when the stream ends exactly at `size` bytes.
std::expected<void, std::string> inflate_with_zlib(std::string_view in, std::uint64_t size, char* buffer,
                                                   std::size_t buffer_size, const PieceSink& take) {
  Inflater inflater;
  if (!inflater.ok()) return std::unexpected(std::string(CORRUPT_STREAM));
  z_stream& zs = inflater.stream();
  char dummy = 0;
  if (buffer_size == 0) buffer = &dummy;
  std::size_t in_left = in.size();
  std::uint64_t out_left = size;
  std::size_t filled = 0;
  zs.next_in = reinterpret_cast<const Bytef*>(in.data());
  for (;;) {
    if (filled == buffer_size && filled != 0 && out_left != 0) {
      take(std::string_view(buffer, filled));
      filled = 0;
    }
    // zlib counts in 32 bits; feed larger buffers in slices.
    const uInt in_slice = static_cast<uInt>(std::min<std::size_t>(in_left, UINT_MAX));
    const uInt out_slice =
        static_cast<uInt>(std::min<std::uint64_t>({out_left, buffer_size - filled, std::uint64_t{UINT_MAX}}));
    zs.next_out = reinterpret_cast<Bytef*>(buffer + filled);
    zs.avail_in = in_slice;
    zs.avail_out = out_slice;
    const int code = inflate(&zs, Z_NO_FLUSH);
    const std::size_t consumed = in_slice - zs.avail_in;
    const std::size_t produced = out_slice - zs.avail_out;
    in_left -= consumed;
    out_left -= produced;
    filled += produced;
    if (code == Z_STREAM_END) {
      if (out_left != 0) return std::unexpected(std::string(INVALID_CHECKSUM));
      if (filled != 0 && take) take(std::string_view(buffer, filled));
      return {};
    }
    if (code == Z_OK && (consumed != 0 || produced != 0)) continue;
    if (code == Z_MEM_ERROR) throw std::bad_alloc();
    if (code == Z_DATA_ERROR || code == Z_NEED_DICT || code == Z_STREAM_ERROR) {
      return std::unexpected(std::string(CORRUPT_STREAM));
    }
    // The input ran out before the stream's final block ended.
    if (in_left == 0) return std::unexpected(std::string("incomplete deflate stream"));
    // The output is full and the stream goes on: more data than declared.
    return std::unexpected(std::string(INVALID_CHECKSUM));
  }
}

}  // namespace

void Archive::FreeDecompressor::operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }

std::expected<Archive, std::string> Archive::open(int fd) {
  auto bytes = sys::read_whole_descriptor(fd);
  ::close(fd);
  if (!bytes) return std::unexpected(std::string("i/o error"));
  return from_bytes(std::move(*bytes));
}

std::expected<Archive, std::string> Archive::from_bytes(std::string bytes) {
  Archive archive;
  archive.bytes_ = std::make_unique<const std::string>(std::move(bytes));
  const std::string_view b = *archive.bytes_;
  const auto dir = read_end_records(b);
  if (!dir) return std::unexpected(dir.error());
  auto entries = read_central_directory(b, *dir);
  if (!entries) return std::unexpected(entries.error());
  if (auto apart = check_no_overlap(b, *entries); !apart) return std::unexpected(apart.error());
  archive.entries_ = std::move(*entries);
  archive.decompressor_.reset(libdeflate_alloc_decompressor());
  if (!archive.decompressor_) throw std::bad_alloc();
  return archive;
}

std::expected<std::string_view, std::string> Archive::data_of(const Entry& entry) const {
  // Encryption is tested before the method, so that an AES entry (method 99)
  // asks for its password rather than for another method.
  if ((entry.flags & FLAG_ENCRYPTED) != 0) return std::unexpected(unsupported("Password required to decrypt file"));
  if (entry.method != METHOD_STORED && entry.method != METHOD_DEFLATE) {
    return std::unexpected(unsupported("Compression method not supported"));
  }
  const std::string_view b = *bytes_;
  // APPNOTE 4.3.7. Many writers set the data descriptor flag (4.4.4 bit 3)
  // and leave the local sizes and CRC zero, so those come from the central
  // directory; only the local name and extra lengths are taken from here.
  const std::uint64_t local = entry.local_header_offset;
  if (!fits(local, LOCAL_HEADER_SIZE, b.size()) || u32(b, local) != LOCAL_HEADER_SIGNATURE) {
    return std::unexpected(invalid("Invalid local file header"));
  }
  const std::uint64_t data_offset = local + LOCAL_HEADER_SIZE + u16(b, local + 26) + u16(b, local + 28);
  if (!fits(data_offset, entry.compressed_size, b.size())) {
    return std::unexpected(invalid("Entry data lies outside the file"));
  }
  const std::string_view data = b.substr(data_offset, entry.compressed_size);
  const std::uint64_t size = entry.uncompressed_size;
  // The declared size is only a claim; it may decide an allocation only once
  // the compressed data could really expand to it.
  const bool sizes_hold = entry.method == METHOD_STORED ? size == data.size()
                                                        : size <= data.size() * MAX_DEFLATE_RATIO;
  if (!sizes_hold) return std::unexpected(invalid("Entry sizes are inconsistent"));
  return data;
}

std::expected<std::string, std::string> Archive::read(const Entry& entry) const {
  const auto data = data_of(entry);
  if (!data) return std::unexpected(data.error());
  // The size now holds, at most 1032 times data the file really has; an
  // allocation that still fails is the process's want of memory and leaves
  // as std::bad_alloc.
  const auto length = static_cast<std::size_t>(entry.uncompressed_size);
  std::string out;
  // Every byte is overwritten below, so skip the zero fill. The operation
  // returns the wanted length itself: g++ 12's library hands it the new
  // capacity, which may be larger.
  out.resize_and_overwrite(length, [length](char*, std::size_t) { return length; });
  if (entry.method == METHOD_STORED) {
    std::copy(data->begin(), data->end(), out.begin());
  } else {
    const libdeflate_result code = libdeflate_deflate_decompress(decompressor_.get(), data->data(), data->size(),
                                                                 out.data(), out.size(), nullptr);
    if (code != LIBDEFLATE_SUCCESS) {
      const auto inflated = inflate_with_zlib(*data, out.size(), out.data(), out.size(), nullptr);
      if (!inflated) return std::unexpected(inflated.error());
    }
  }
  if (libdeflate_crc32(0, out.data(), out.size()) != entry.crc32) {
    return std::unexpected(std::string(INVALID_CHECKSUM));
  }
  return out;
}

std::expected<std::string, std::string> Archive::read_text(const Entry& entry) const {
  auto content = read(entry);
  if (!content) return content;
  if (!utf8::is_valid(*content)) return std::unexpected(std::string(NOT_UTF8));
  return content;
}

std::expected<void, std::string> Archive::read_text_in_pieces(const Entry& entry, const PieceSink& sink,
                                                              std::uint64_t whole_limit) const {
  if (entry.uncompressed_size <= whole_limit) {
    auto content = read_text(entry);
    if (!content) return std::unexpected(content.error());
    sink(*content);
    return {};
  }
  const auto data = data_of(entry);
  if (!data) return std::unexpected(data.error());
  // Each piece updates the CRC-32 and the UTF-8 check before it goes on;
  // once the content is known not to be UTF-8 the rest is only inflated,
  // since a damaged stream or checksum is the failure to report first.
  std::uint32_t crc = 0;
  utf8::Validator validator;
  bool valid = true;
  const PieceSink take = [&](std::string_view piece) {
    crc = libdeflate_crc32(crc, piece.data(), piece.size());
    if (valid) valid = validator.feed(piece);
    if (valid) sink(piece);
  };
  if (entry.method == METHOD_STORED) {
    for (std::size_t at = 0; at < data->size(); at += PIECE_SIZE) take(data->substr(at, PIECE_SIZE));
  } else {
    const std::unique_ptr<char[]> buffer(new char[PIECE_SIZE]);
    const auto inflated = inflate_with_zlib(*data, entry.uncompressed_size, buffer.get(), PIECE_SIZE, take);
    if (!inflated) return std::unexpected(inflated.error());
  }
  if (crc != entry.crc32) return std::unexpected(std::string(INVALID_CHECKSUM));
  if (!valid || !validator.finish()) return std::unexpected(std::string(NOT_UTF8));
  return {};
}

}  // namespace sorvane::zip
