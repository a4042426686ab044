/*
 * Tests opening Zip archives from memory or from a file descriptor, and reading entry content
 * whole, in bounded pieces, or as raw bytes. Each archive is built by make_zip from ZipEntry
 * descriptions whose options set sizes, checksums, flags, methods, raw DEFLATE data, comments and
 * directory layout. Some tests then patch header fields in the resulting bytes. Opening failures
 * come back from Archive::from_bytes as messages, and reading failures from read_text,
 * read_text_in_pieces and read. The helpers reduce each result to one string, either the content
 * or the message, so whole and piece-wise reads can be compared as plain strings.
 */
#include "zip/zip.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <vector>

#include "support/e2e.hpp"
#include "support/zip_writer.hpp"

namespace sorvane::zip {
namespace {

using namespace std::string_view_literals;
using test::make_zip;
using test::ZipEntry;
using test::ZipOptions;

// Text that compresses only moderately, so that its DEFLATE stream has many
// blocks' worth of Huffman codes to damage.
std::string sample_text(std::size_t words) {
  std::string out;
  // A fixed seed gives the same text on every run.
  std::uint32_t state = 12345;
  for (std::size_t i = 0; i < words; ++i) {
    // A 32-bit linear congruential step; its upper bits pick one of 5000 word numbers.
    state = state * 1103515245 + 12345;
    // Every seventeenth word ends a line, starting with the first (i = 0).
    out += "word" + std::to_string((state >> 16) % 5000) + (i % 17 == 0 ? "\n" : " ");
  }
  return out;
}

Archive open_bytes(std::string bytes) {
  auto archive = Archive::from_bytes(std::move(bytes));
  EXPECT_TRUE(archive.has_value()) << archive.error();
  // Throwing keeps a caller from going on without an archive; the expectation above has already
  // recorded the message.
  if (!archive) throw std::runtime_error(archive.error());
  return std::move(*archive);
}

// The content of `entry` read in pieces (whole when its declared size is at
// most `whole_limit`), or the failure's message; every piece is checked to
// be no larger than the reader's piece size.
std::string read_in_pieces(const Archive& archive, const Entry& entry, std::uint64_t whole_limit = 0) {
  std::string joined;
  const auto read = archive.read_text_in_pieces(
      entry,
      [&](std::string_view piece) {
        // With the default limit of zero, every non-empty entry is read in pieces and each piece
        // must fit in 256 KiB. Entries that the limit lets through whole are not checked.
        if (entry.uncompressed_size > whole_limit) {
          EXPECT_LE(piece.size(), 256u * 1024);
        }
        joined += piece;
      },
      whole_limit);
  // On failure, the pieces already delivered are dropped and only the message is returned.
  return read ? joined : read.error();
}

// The message of reading the archive's only entry, the same read whole and
// in pieces.
std::string read_failure(const std::vector<ZipEntry>& entries, const ZipOptions& options = {}) {
  const Archive archive = open_bytes(make_zip(entries, options));
  const auto content = archive.read_text(archive.entries().at(0));
  const std::string whole = content ? "read succeeded" : content.error();
  const std::string pieces = read_in_pieces(archive, archive.entries().at(0));
  // Only a failed whole read is compared with the piece-wise message; after a success both sides
  // are the same fixed text.
  EXPECT_EQ(content ? "read succeeded" : pieces, whole) << "read in pieces";
  return whole;
}

std::string open_failure(std::string bytes) {
  const auto archive = Archive::from_bytes(std::move(bytes));
  // Reduces the open result to its error message, or to a fixed text on success, so expected
  // messages compare directly.
  return archive ? "open succeeded" : archive.error();
}

// Patches the four bytes at the first occurrence of `signature` in `bytes`.
void patch_at(std::string& bytes, std::string_view signature, std::size_t delta, std::string_view with) {
  // Writes `with` starting `delta` bytes past the signature, over as many bytes as it holds. If
  // the signature is missing, the fatal assertion returns from this helper and the bytes stay
  // unchanged.
  const std::size_t at = bytes.find(signature);
  ASSERT_NE(at, std::string::npos);
  bytes.replace(at + delta, with.size(), with);
}

TEST(ZipArchive, ReadsStoredAndDeflatedEntries) {
  const std::string big = sample_text(20000);
  // Bit 3: the local header holds zeros, as many writers leave it.
  const Archive archive = open_bytes(make_zip({
      {.name = "stored.txt", .content = "plain", .method = 0},
      {.name = "deflated.xml", .content = big},
      {.name = "empty-stored", .content = "", .method = 0},
      {.name = "empty-deflated", .content = ""},
      {.name = "descriptor.xml", .content = "with data descriptor", .flags = 0x0008},
      {.name = "stored.txt", .content = "second of the same name", .method = 0},
  }));
  std::vector<std::string_view> names;
  for (const Entry& e : archive.entries()) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string_view>{"stored.txt", "deflated.xml", "empty-stored", "empty-deflated",
                                                  "descriptor.xml", "stored.txt"}));
  // Entries are read in directory order, so the two entries named stored.txt each give their own
  // content.
  const std::vector<std::string> expected = {"plain", big, "", "", "with data descriptor", "second of the same name"};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const Entry& e = archive.entries()[i];
    auto content = archive.read_text(e);
    // Each entry is read three ways: whole, in pieces, and with WHOLE_ENTRY_LIMIT as the limit for
    // a whole read.
    EXPECT_EQ(content ? *content : content.error(), expected[i]) << e.name;
    EXPECT_EQ(read_in_pieces(archive, e), expected[i]) << e.name;
    EXPECT_EQ(read_in_pieces(archive, e, WHOLE_ENTRY_LIMIT), expected[i]) << e.name;
  }
}

TEST(ZipArchive, ReadsInPiecesWhatItReadsWhole) {
  // More than one piece of text, with characters of two to four bytes that
  // piece boundaries cut, stored and deflated; and the same damaged.
  std::string text;
  std::uint32_t state = 7;
  // At 700 KiB the text needs more than two pieces of 256 KiB, so piece boundaries fall inside it.
  while (text.size() < 700 * 1024) {
    state = state * 1103515245 + 12345;
    const std::uint32_t pick = (state >> 16) % 4;
    // Two-, three- and four-byte characters mixed with numbers, so piece boundaries land inside
    // characters.
    text += pick == 0 ? "\u00E9t\u00E9" : pick == 1 ? "\u6F22\u5B57" : pick == 2 ? "\U0001F600" : "w";
    text += std::to_string((state >> 8) % 1000) + " ";
  }
  const std::string stream = test::deflate_raw(text);
  std::string bad_tail = text;
  // Every word ends in a space, so the last byte becomes a lone 0xC3: a lead byte with no
  // continuation.
  bad_tail.back() = '\xC3';
  std::string bad_middle = text;
  // 0xFF never occurs in UTF-8; placed at 300 KiB, it lies beyond the first piece.
  bad_middle[300 * 1024] = '\xFF';
  const struct {
    const char* what;
    ZipEntry entry;
    std::string expected;
  } cases[] = {
      {"deflated", {.name = "d", .content = text}, text},
      {"stored", {.name = "s", .content = text, .method = 0}, text},
      {"character cut by the end", {.name = "d", .content = bad_tail}, "stream did not contain valid UTF-8"},
      {"stored, not UTF-8", {.name = "s", .content = bad_middle, .method = 0}, "stream did not contain valid UTF-8"},
      {"not UTF-8 and a wrong checksum", {.name = "d", .content = bad_middle, .crc32 = 1}, "Invalid checksum"},
      {"not UTF-8 and cut short",
       {.name = "d", .content = bad_middle, .data = test::deflate_raw(bad_middle).substr(0, stream.size() / 2)},
       "incomplete deflate stream"},
      {"more output than declared", {.name = "d", .content = text, .uncompressed_size = text.size() - 1},
       "Invalid checksum"},
      {"less output than declared", {.name = "d", .content = text, .uncompressed_size = text.size() + 1},
       "Invalid checksum"},
  };
  // Where the data is also not UTF-8, the cases expect the checksum or stream failure to be
  // reported instead of the encoding failure.
  for (const auto& c : cases) {
    const Archive archive = open_bytes(make_zip({c.entry}));
    const Entry& e = archive.entries().at(0);
    const auto whole = archive.read_text(e);
    EXPECT_EQ(whole ? *whole : whole.error(), c.expected) << c.what;
    EXPECT_EQ(read_in_pieces(archive, e), c.expected) << c.what;
  }
}

TEST(ZipArchive, ReadsZip64) {
  const std::vector<ZipEntry> entries = {
      {.name = "a.xml", .content = "first", .zip64 = true},
      {.name = "b.xml", .content = "second", .method = 0, .flags = 0x0008, .zip64 = true},
  };
  const Archive archive = open_bytes(make_zip(entries, {.zip64_end = true}));
  ASSERT_EQ(archive.entries().size(), 2u);
  // The second local header follows the first one's 30-byte fixed part, the five-byte name a.xml,
  // a 20-byte extra field and the compressed data. The first entry has no data descriptor to add
  // bytes.
  EXPECT_EQ(archive.entries()[1].local_header_offset, archive.entries()[0].compressed_size + 30 + 5 + 20);
  EXPECT_EQ(archive.read_text(archive.entries()[0]).value_or("failed"), "first");
  EXPECT_EQ(archive.read_text(archive.entries()[1]).value_or("failed"), "second");
}

TEST(ZipArchive, FindsTheEndRecordBeforeAComment) {
  // The longest comment the 16-bit length field allows, and one holding the end record's
  // signature, which the reader must not take for the record itself.
  for (const std::string& comment : {std::string("a comment"), std::string(65535, 'c'),
                                     std::string("holds PK\x05\x06 and more")}) {
    const Archive archive = open_bytes(make_zip({{.name = "a", .content = "x"}}, {.comment = comment}));
    ASSERT_EQ(archive.entries().size(), 1u);
    EXPECT_EQ(archive.read_text(archive.entries()[0]).value_or("failed"), "x");
  }
}

TEST(ZipArchive, RefusesWhatIsNoReadableArchive) {
  const std::string good = make_zip({{.name = "a.xml", .content = "content"}, {.name = "b.xml", .content = "more"}});
  std::string wrong_offset = good;
  // Offset 16 of the end record holds the central directory offset; 0xFFFF lies past this small
  // file.
  patch_at(wrong_offset, "PK\x05\x06", 16, "\xFF\xFF\x00\x00"sv);
  std::string too_many = good;
  // Offsets 8 and 10 hold the entry counts on this disk and in total; both become 3 while only two
  // records exist.
  patch_at(too_many, "PK\x05\x06", 8, "\x03\x00\x03\x00"sv);
  std::string bad_header = good;
  // Spoils the signature of the first central directory header.
  patch_at(bad_header, "PK\x01\x02", 0, "PK\x09\x09");
  std::string locator_nowhere = make_zip({{.name = "a", .content = "x"}}, {.zip64_end = true});
  // Offset 8 of the ZIP64 locator holds the ZIP64 end record's offset; setting its low three bytes
  // to 0xFF points where no record is.
  patch_at(locator_nowhere, "PK\x06\x07", 8, "\xFF\xFF\xFF\x00"sv);

  const struct {
    const char* what;
    std::string bytes;
    std::string message;
  } cases[] = {
      {"empty file", "", "invalid Zip archive: Could not find EOCD"},
      {"text file", "<?xml version=\"1.0\"?><w:document/>", "invalid Zip archive: Could not find EOCD"},
      {"truncated archive", good.substr(0, good.size() / 2), "invalid Zip archive: Could not find EOCD"},
      {"end record cut short", good.substr(0, good.size() - 3), "invalid Zip archive: Could not find EOCD"},
      {"multi-disk", make_zip({{.name = "a", .content = "x"}}, {.disk = 1}),
       "unsupported Zip archive: Support for multi-disk files is not implemented"},
      {"directory offset beyond the file", wrong_offset, "invalid Zip archive: Invalid central directory size or offset"},
      {"more entries claimed than present", too_many, "invalid Zip archive: Invalid central directory file header"},
      {"damaged directory header", bad_header, "invalid Zip archive: Invalid central directory file header"},
      {"ZIP64 record not where the locator says", locator_nowhere,
       "invalid Zip archive: Invalid ZIP64 end of central directory record"},
  };
  for (const auto& c : cases) EXPECT_EQ(open_failure(c.bytes), c.message) << c.what;
}

TEST(ZipArchive, RefusesEntriesThatShareStoredBytes) {
  const std::vector<ZipEntry> entries = {{.name = "a.xml", .content = sample_text(3000)},
                                         {.name = "b.xml", .content = "more"}};
  // A compressed size one byte longer runs the first entry's data into the
  // second's local header.
  std::string into_next = make_zip(entries);
  // Offset 20 of a central directory header is the little-endian compressed size; the first header
  // found belongs to the first entry.
  const std::size_t size_field = into_next.find("PK\x01\x02") + 20;
  // A low byte of 0xFF would wrap to zero without a carry, shrinking the size instead of growing
  // it.
  ASSERT_LT(static_cast<unsigned char>(into_next[size_field]), 0xFF);
  ++into_next[size_field];
  const std::string overlapping = "invalid Zip archive: Overlapping entries";
  // The directory option lists, by index, which entries the central directory records. {0, 1, 0}
  // records the first entry twice, so two records reach the same stored bytes.
  EXPECT_EQ(open_failure(make_zip(entries, {.directory = std::vector<std::size_t>{0, 1, 0}})), overlapping);
  // A thousand records of the second entry.
  EXPECT_EQ(open_failure(make_zip(entries, {.directory = std::vector<std::size_t>(1000, 1)})), overlapping);
  EXPECT_EQ(open_failure(into_next), overlapping);

  // Records that reach only part of the file, in any order, are fine; so are
  // two records of one name with data of their own.
  const Archive reordered = open_bytes(make_zip(entries, {.directory = std::vector<std::size_t>{1}}));
  // Only the second entry is recorded, so the sole listed entry reads "more".
  EXPECT_EQ(reordered.read_text(reordered.entries().at(0)).value_or("failed"), "more");
  EXPECT_EQ(open_bytes(make_zip({{.name = "a", .content = "1"}, {.name = "a", .content = "2"}})).entries().size(), 2u);
}

TEST(ZipArchive, RefusesEntriesItCannotRead) {
  const std::string text = sample_text(2000);
  const std::string stream = test::deflate_raw(text);
  std::string utf16 = "\xFF\xFE";
  // UTF-16 little-endian: a byte order mark, then each ASCII character followed by a zero byte.
  for (const char c : std::string("<w:t>text</w:t>")) utf16 += std::string{c, '\0'};

  // Bit 0 of the flags marks encryption. The raw data 0x07 sets the final-block bit and the
  // reserved block type 3. The declared size of one byte more than 1032 times the compressed size
  // exceeds DEFLATE's largest expansion ratio, and it is refused as inconsistent rather than as a
  // checksum failure.
  const struct {
    const char* what;
    ZipEntry entry;
    std::string message;
  } cases[] = {
      {"encrypted", {.name = "e", .content = "x", .flags = 0x0001},
       "unsupported Zip archive: Password required to decrypt file"},
      {"AES-encrypted (method 99)", {.name = "e", .content = "x", .method = 99, .flags = 0x0001},
       "unsupported Zip archive: Password required to decrypt file"},
      {"bzip2", {.name = "b", .content = "BZh91AY&SY", .method = 12},
       "unsupported Zip archive: Compression method not supported"},
      {"CRC mismatch, stored", {.name = "c", .content = "x", .method = 0, .crc32 = 1}, "Invalid checksum"},
      {"CRC mismatch, deflated", {.name = "c", .content = text, .crc32 = 1}, "Invalid checksum"},
      {"invalid block type", {.name = "d", .content = "x", .data = std::string("\x07\x00", 2)},
       "corrupt deflate stream"},
      {"stream cut in half", {.name = "d", .content = text, .data = stream.substr(0, stream.size() / 2)},
       "incomplete deflate stream"},
      {"stream without data", {.name = "d", .content = "", .data = ""}, "incomplete deflate stream"},
      {"more output than declared", {.name = "d", .content = text, .uncompressed_size = text.size() - 1},
       "Invalid checksum"},
      {"less output than declared", {.name = "d", .content = text, .uncompressed_size = text.size() + 1},
       "Invalid checksum"},
      {"declared size beyond any DEFLATE expansion",
       {.name = "d", .content = text, .uncompressed_size = 1032 * stream.size() + 1},
       "invalid Zip archive: Entry sizes are inconsistent"},
      {"stored sizes differ", {.name = "s", .content = "abc", .method = 0, .uncompressed_size = 4},
       "invalid Zip archive: Entry sizes are inconsistent"},
      {"UTF-16 content", {.name = "u", .content = utf16}, "stream did not contain valid UTF-8"},
  };
  // read_failure also checks that a piece-wise read names the same failure.
  for (const auto& c : cases) EXPECT_EQ(read_failure({c.entry}), c.message) << c.what;
}

TEST(ZipArchive, NamesEveryCutOfADeflateStreamIncomplete) {
  const std::string text = sample_text(5000);
  const std::string stream = test::deflate_raw(text);
  // libdeflate reads missing final bits as zeros and may report too much
  // output instead of bad data; zlib still names the cut.
  for (const std::size_t missing : {1u, 2u, 3u, 4u, 5u, 8u, 100u}) {
    // Each cut, from one byte to a hundred, must be named incomplete rather than corrupt.
    EXPECT_EQ(read_failure({{.name = "d", .content = text, .data = stream.substr(0, stream.size() - missing)}}),
              "incomplete deflate stream")
        << missing << " bytes missing";
  }
}

TEST(ZipArchive, ChecksTheLocalHeader) {
  std::string bad_signature = make_zip({{.name = "a", .content = "x"}});
  patch_at(bad_signature, "PK\x03\x04", 0, "PK\x03\x05");
  // Opening succeeds because the central directory is intact; the damage shows only when the entry
  // is read.
  const Archive damaged = open_bytes(bad_signature);
  EXPECT_EQ(damaged.read(damaged.entries()[0]).error(), "invalid Zip archive: Invalid local file header");

  // Local name length pushing the data beyond the end of the file.
  std::string long_name = make_zip({{.name = "a", .content = "x"}});
  // Offset 26 of the local header holds the name length; 0xFFFF places the data past the end of
  // the file.
  patch_at(long_name, "PK\x03\x04", 26, "\xFF\xFF");
  const Archive beyond = open_bytes(long_name);
  EXPECT_EQ(beyond.read(beyond.entries()[0]).error(), "invalid Zip archive: Entry data lies outside the file");

  // A local header offset past the end of the file (through the ZIP64 extra).
  std::string far = make_zip({{.name = "a", .content = "x", .zip64 = true}});
  // The 46-byte fixed central header, the one-byte name, the four-byte extra header and two
  // eight-byte sizes lead to the ZIP64 local header offset.
  const std::size_t extra = far.find("PK\x01\x02") + 46 + 1 + 4 + 16;
  // Little-endian 0x100000000, that is 2^32, far past the file; it is reported as a bad local
  // header.
  far.replace(extra, 8, "\x00\x00\x00\x00\x01\x00\x00\x00", 8);
  const Archive outside = open_bytes(far);
  EXPECT_EQ(outside.read(outside.entries()[0]).error(), "invalid Zip archive: Invalid local file header");
}

TEST(ZipArchive, OpensFromADescriptor) {
  test::TempDir dir;
  const std::string path = dir.write("a.zip", make_zip({{.name = "a.xml", .content = "<a/>"}}));
  // O_CLOEXEC keeps the descriptor out of child processes.
  auto archive = Archive::open(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_TRUE(archive.has_value()) << archive.error();
  EXPECT_EQ(archive->read_text(archive->entries().at(0)).value_or("failed"), "<a/>");
  // A directory opens for reading but cannot be read.
  const auto folder = Archive::open(::open(dir.path().c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_FALSE(folder.has_value());
  EXPECT_EQ(folder.error(), "i/o error");
}

}  // namespace
}  // namespace sorvane::zip
