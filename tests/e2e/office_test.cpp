// Office packages run through the built adapter: the doc records of both
// families and the skip reasons of damaged packages, byte for byte.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/e2e.hpp"
#include "support/zip_writer.hpp"

namespace sorvane {
namespace {

using test::doc_line;
using test::DONE_LINE;
using test::FIXED_PUBLISHED;
using test::HELLO_LINE;
using test::make_zip;
using test::skip_line;
using test::TempDir;
using test::ZipEntry;

// Writes an archive of `entries` to `relative` in `corpus` with the fixed
// modification time; returns its size in bytes.
std::uint64_t put(const TempDir& corpus, const std::string& relative, const std::vector<ZipEntry>& entries) {
  const std::string bytes = make_zip(entries);
  test::set_mtime(corpus.write(relative, bytes));
  return bytes.size();
}

// A core-properties part whose dc:title becomes the docx title.
std::string core(std::string_view title) {
  return "<?xml version=\"1.0\"?><cp:coreProperties><dc:title>" + std::string(title) +
         "</dc:title></cp:coreProperties>";
}

// One slide part holding a single text run, as found under ppt/slides.
std::string slide(std::string_view text) {
  return "<p:sld><p:cSld><p:spTree><p:sp><p:txBody><a:p><a:r><a:t>" + std::string(text) +
         "</a:t></a:r></a:p></p:txBody></p:sp></p:spTree></p:cSld></p:sld>";
}

// Wraps body in the office:body of an ODF content.xml part.
std::string odf_content(std::string_view body) {
  return "<?xml version=\"1.0\"?><office:document-content><office:body>" + std::string(body) +
         "</office:body></office:document-content>";
}

TEST(OfficePackages, BothFamiliesYieldTextAndTitle) {
  TempDir corpus;
  TempDir config;
  // Runs in one paragraph join with no separator, the two empty paragraphs leave one blank line,
  // whitespace collapses despite xml:space, and the title is trimmed.
  const auto docx = put(corpus, "a.docx",
                        {{.name = "word/document.xml",
                          .content = "<w:document><w:body><w:p><w:r><w:t>Two </w:t></w:r><w:r><w:t>runs</w:t></w:r>"
                                     "</w:p><w:p/><w:p></w:p><w:p><w:r><w:t xml:space=\"preserve\">  next   one </w:t></w:r></w:p>"
                                     "</w:body></w:document>"},
                         {.name = "docProps/core.xml", .content = core(" The title\n")}});
  // Slides are ordered by their number, not by archive order or by name, so slide10 comes last.
  const auto pptx = put(corpus, "b.pptx",
                        {{.name = "ppt/slides/slide10.xml", .content = slide("ten")},
                         {.name = "ppt/slides/slide2.xml", .content = slide("two")},
                         {.name = "ppt/slides/slide1.xml", .content = slide("one")}});
  // Text comes from the shared strings, one line each, with the runs of a rich string joined; the
  // numeric cell values do not appear.
  const auto xlsx = put(corpus, "c.xlsx",
                        {{.name = "xl/worksheets/sheet1.xml", .content = "<c><v>0</v></c><c><v>0</v></c>"},
                         {.name = "xl/sharedStrings.xml",
                          .content = "<sst><si><t>Name</t></si><si><r><t>Rich </t></r><r><t>text</t></r></si></sst>"}});
  // The note's paragraph lands inside the surrounding one: x and y join, and its end breaks the
  // line before z. The title comes from meta.xml.
  const auto odt = put(corpus, "d.odt",
                       {{.name = "mimetype", .content = "application/vnd.oasis.opendocument.text", .method = 0},
                        {.name = "content.xml",
                         .content = odf_content("<text:h text:outline-level=\"1\">Heading</text:h><text:p>x<text:note>"
                                                "<text:note-body><text:p>y</text:p></text:note-body></text:note>z"
                                                "</text:p>")},
                        {.name = "meta.xml", .content = "<office:meta><dc:title>Notes</dc:title></office:meta>"}});
  // Entities inside cells are decoded.
  const auto ods = put(corpus, "e.ods",
                       {{.name = "content.xml",
                         .content = odf_content("<table:table-cell><text:p>cell &amp; value</text:p></table:table-cell>")}});
  // A whitespace-only title falls back to the file name.
  const auto odp = put(corpus, "f.odp",
                       {{.name = "content.xml",
                         .content = odf_content("<draw:page><draw:frame><draw:text-box><text:p>Slide text</text:p>"
                                                "</draw:text-box></draw:frame></draw:page>")},
                        {.name = "meta.xml", .content = "<office:meta><dc:title>  </dc:title></office:meta>"}});
  // Upper-case extensions are matched and recorded in lower case; the macro-enabled pptm goes the
  // same route as pptx.
  const auto upper = put(corpus, "Report.DOCX", {{.name = "word/document.xml", .content = "<w:p><w:t>upper</w:t></w:p>"}});
  const auto macro = put(corpus, "g.PPTM", {{.name = "ppt/slides/slide1.xml", .content = slide("macro")}});

  const auto result = test::run_on_folder(config, corpus.path());
  // Report.DOCX comes first because upper-case letters sort before lower-case ones in byte order;
  // each size is the archive length that put returned.
  EXPECT_EQ(result.out, std::string(HELLO_LINE) +
                            doc_line("Report.DOCX", "upper", "Report.DOCX", FIXED_PUBLISHED, upper, "docx") +
                            doc_line("a.docx", "Two runs\n\nnext one", "The title", FIXED_PUBLISHED, docx, "docx") +
                            doc_line("b.pptx", "one\ntwo\nten", "b.pptx", FIXED_PUBLISHED, pptx, "pptx") +
                            doc_line("c.xlsx", "Name\nRich text", "c.xlsx", FIXED_PUBLISHED, xlsx, "xlsx") +
                            doc_line("d.odt", "Heading\nxy\nz", "Notes", FIXED_PUBLISHED, odt, "odt") +
                            doc_line("e.ods", "cell & value", "e.ods", FIXED_PUBLISHED, ods, "ods") +
                            doc_line("f.odp", "Slide text", "f.odp", FIXED_PUBLISHED, odp, "odp") +
                            doc_line("g.PPTM", "macro", "g.PPTM", FIXED_PUBLISHED, macro, "pptm") +
                            std::string(DONE_LINE));
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);
}

TEST(OfficePackages, DamagedPackagesBecomeSkipRecords) {
  TempDir corpus;
  TempDir config;
  const std::string paragraph = "<w:p><w:t>text</w:t></w:p>";
  // Bytes with no end-of-central-directory record give this reason, prefixed with the lower-cased
  // format.
  corpus.write("a-not-zip.DOCX", "plain text, no archive");
  // Bit 0 of the general purpose flags marks the entry as encrypted.
  put(corpus, "b-encrypted.docx", {{.name = "word/document.xml", .content = paragraph, .flags = 0x0001}});
  // Method 12 is bzip2 in the Zip format, which gives the unsupported-method reason.
  put(corpus, "c-bzip2.xlsx", {{.name = "xl/sharedStrings.xml", .content = "BZh91AY&SY", .method = 12}});
  // A zero CRC-32 does not match the content, and the reason names the entry.
  put(corpus, "d-crc.odt", {{.name = "content.xml", .content = "<text:p>x</text:p>", .crc32 = 0}});
  // One UTF-16 slide after two good ones fails the whole package; no record with partial text is
  // written.
  put(corpus, "e-slide3.pptx",
      {{.name = "ppt/slides/slide1.xml", .content = slide("one")},
       {.name = "ppt/slides/slide2.xml", .content = slide("two")},
       {.name = "ppt/slides/slide3.xml", .content = std::string("\xFF\xFE<\0p\0>\0", 8)}});
  // The stored bytes are replaced, so inflating them fails as a corrupt stream rather than a short
  // one.
  put(corpus, "f-corrupt.docm", {{.name = "word/document.xml", .content = "x", .data = std::string("\x07\x00", 2)}});
  const std::string cut = make_zip({{.name = "word/document.xml", .content = paragraph}});
  // Only the first five bytes of the deflated paragraph are stored, so the stream ends too early.
  put(corpus, "g-incomplete.docx",
      {{.name = "word/document.xml", .content = paragraph, .data = test::deflate_raw(paragraph).substr(0, 5)}});
  // A title part that is not UTF-8 skips the file even though its body text is fine.
  put(corpus, "h-title.docx",
      {{.name = "word/document.xml", .content = paragraph}, {.name = "docProps/core.xml", .content = "\xC0"}});
  // A package that opens but holds no text part gives no extractable text.
  put(corpus, "i-no-text.xlsx", {{.name = "xl/workbook.xml", .content = "<workbook/>"}});
  // Cutting the last 10 bytes cuts into the end record, so the archive is not recognised as a Zip
  // at all.
  corpus.write("j-truncated.pptx", cut.substr(0, cut.size() - 10));

  const auto result = test::run_on_folder(config, corpus.path());
  EXPECT_EQ(result.out,
            std::string(HELLO_LINE) +
                skip_line("a-not-zip.DOCX", "not a readable docx: invalid Zip archive: Could not find EOCD") +
                skip_line("b-encrypted.docx",
                          "word/document.xml: unsupported Zip archive: Password required to decrypt file") +
                skip_line("c-bzip2.xlsx",
                          "xl/sharedStrings.xml: unsupported Zip archive: Compression method not supported") +
                skip_line("d-crc.odt", "content.xml: Invalid checksum") +
                skip_line("e-slide3.pptx", "ppt/slides/slide3.xml: stream did not contain valid UTF-8") +
                skip_line("f-corrupt.docm", "word/document.xml: corrupt deflate stream") +
                skip_line("g-incomplete.docx", "word/document.xml: incomplete deflate stream") +
                skip_line("h-title.docx", "docProps/core.xml: stream did not contain valid UTF-8") +
                skip_line("i-no-text.xlsx", "no extractable text") +
                skip_line("j-truncated.pptx", "not a readable pptx: invalid Zip archive: Could not find EOCD") +
                std::string(DONE_LINE));
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);
}

TEST(OfficePackages, EveryEntryIsReadThroughItsOwnRecordOnce) {
  TempDir corpus;
  TempDir config;
  // Repetitive 5 MiB text deflates to a small stored entry, so the package stays small while its
  // records name the part many times.
  const std::string big = "<w:p><w:t>" + std::string(5 << 20, 'x') + "</w:t></w:p>";
  // Two entries of one name: each one's text, in directory order.
  const auto twice = put(corpus, "a-two-documents.docx",
                         {{.name = "word/document.xml", .content = "<w:p><w:t>first</w:t></w:p>"},
                          {.name = "word/document.xml", .content = "<w:p><w:t>second</w:t></w:p>"}});
  // Records that name the stored bytes of one entry again: a thousand
  // records for one entry of 5 MiB, or a slide and its copy. Reading them
  // would inflate far more than the package can hold.
  const std::string many = make_zip({{.name = "word/document.xml", .content = big}},
                                    {.directory = std::vector<std::size_t>(1000, 0)});
  test::set_mtime(corpus.write("b-thousand-records.docx", many));
  // Directory indices 0, 1, 0 list slide1 twice, pointing two records at the same stored bytes.
  const std::string copied = make_zip({{.name = "ppt/slides/slide1.xml", .content = slide("one")},
                                       {.name = "ppt/slides/slide2.xml", .content = slide("two")}},
                                      {.directory = std::vector<std::size_t>{0, 1, 0}});
  test::set_mtime(corpus.write("c-copied-slide.pptx", copied));

  const auto result = test::run_on_folder(config, corpus.path());
  // Both packages with repeated records are refused as a whole with this reason.
  const std::string overlapping = "invalid Zip archive: Overlapping entries";
  // The two entries of one name both count, in directory order, joined by a newline.
  EXPECT_EQ(result.out, std::string(HELLO_LINE) +
                            doc_line("a-two-documents.docx", "first\nsecond", "a-two-documents.docx", FIXED_PUBLISHED,
                                     twice, "docx") +
                            skip_line("b-thousand-records.docx", "not a readable docx: " + overlapping) +
                            skip_line("c-copied-slide.pptx", "not a readable pptx: " + overlapping) +
                            std::string(DONE_LINE));
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);
}

TEST(OfficePackages, LargeEntriesAreReadInPieces) {
  TempDir corpus;
  TempDir config;
  // Parts of more than 4 MiB, from packages so small that they may not
  // spend as much memory, are inflated and collected in pieces: their text
  // and their failures are those of smaller parts.
  std::string body;
  std::string text;
  // Paragraphs are added until the body reaches 6 MiB; each yields one line, its span text joined
  // without a gap, &amp; decoded and the two-byte é kept.
  for (int i = 0; body.size() < (6 << 20); ++i) {
    // i % 16 varies the lines only a little, so the part deflates to a small package.
    const std::string n = std::to_string(i % 16);
    body += "<text:p text:style-name=\"P1\">line " + n + " &amp; caf\u00E9<text:span>!</text:span></text:p>";
    text += "line " + n + " & caf\u00E9!\n";
  }
  // Lines are joined by newlines, so the last one has none.
  text.pop_back();
  const std::string content = odf_content(body);
  const auto good = put(corpus, "a-large.odt",
                        {{.name = "content.xml", .content = content},
                         {.name = "meta.xml", .content = "<office:meta><dc:title>Large</dc:title></office:meta>"}});
  // The part must exceed 4 MiB plus sixteen times the package size; otherwise, as the message
  // says, it would be read whole and the piecewise route would go untested.
  ASSERT_GT(content.size(), (4u << 20) + 16 * good) << "read whole, not in pieces";
  // A declared size one byte short of the content still gives the checksum reason.
  put(corpus, "b-more-than-declared.odt",
      {{.name = "content.xml", .content = content, .uncompressed_size = content.size() - 1}});
  // The declared size is one more than deflate's greatest expansion of 1032 to 1 allows for these
  // compressed bytes, so the sizes are called inconsistent.
  put(corpus, "c-beyond-any-expansion.odt",
      {{.name = "content.xml", .content = content, .uncompressed_size = 1032 * test::deflate_raw(content).size() + 1}});
  std::string not_utf8 = content;
  // One byte in the middle, in a later piece, breaks UTF-8 and must still be found.
  not_utf8[not_utf8.size() / 2] = '\xFF';
  put(corpus, "d-not-utf8.odt", {{.name = "content.xml", .content = not_utf8}});
  // With both a bad CRC and bad UTF-8, the checksum reason is the one expected.
  put(corpus, "e-not-utf8-and-crc.odt", {{.name = "content.xml", .content = not_utf8, .crc32 = 5}});

  const auto result = test::run_on_folder(config, corpus.path());
  EXPECT_EQ(result.out,
            std::string(HELLO_LINE) + doc_line("a-large.odt", text, "Large", FIXED_PUBLISHED, good, "odt") +
                skip_line("b-more-than-declared.odt", "content.xml: Invalid checksum") +
                skip_line("c-beyond-any-expansion.odt", "content.xml: invalid Zip archive: Entry sizes are inconsistent") +
                skip_line("d-not-utf8.odt", "content.xml: stream did not contain valid UTF-8") +
                skip_line("e-not-utf8-and-crc.odt", "content.xml: Invalid checksum") + std::string(DONE_LINE));
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);
}

}  // namespace
}  // namespace sorvane
