/*
 * Tests text extraction from zipped office packages. It covers the profile each file extension
 * maps to, how `select_entries` picks and orders archive entries by pattern, how
 * `collect_entry_text` reads one entry either whole or in inflated pieces, and how
 * `extract_package` combines these into text plus an optional title. The helpers build small XML
 * bodies and write a Zip made from `ZipEntry` values to a temporary file, because
 * `extract_package` takes a path. Errors are compared as exact strings, and a failure inside an
 * entry is prefixed with that entry's name.
 */
#include "office/office.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/e2e.hpp"
#include "support/zip_writer.hpp"
#include "zip/zip.hpp"

namespace sorvane {
namespace {

using test::make_zip;
using test::ZipEntry;

// Puts `title_elements` ahead of a fixed dc:creator element, so the title cases also show that
// other dc: elements in the same document never become part of the title.
std::string core_properties(std::string_view title_elements) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
         "<cp:coreProperties xmlns:cp=\"x\" xmlns:dc=\"y\">" +
         std::string(title_elements) + "<dc:creator>Someone</dc:creator></cp:coreProperties>";
}

// The text goes into the run unescaped, so callers can pass entities or markup, and the slide has
// exactly one paragraph.
std::string slide(std::string_view text) {
  return "<p:sld><p:cSld><p:spTree><p:sp><p:txBody><a:p><a:r><a:t>" + std::string(text) +
         "</a:t></a:r></a:p></p:txBody></p:sp></p:spTree></p:cSld></p:sld>";
}

// The names `select_entries` selects from `names`, by their positions.
std::vector<std::string_view> select_names(const std::vector<std::string_view>& names, std::string_view pattern) {
  std::vector<std::string_view> selected;
  // `at` throws if a returned position is out of range, which fails the test instead of reading
  // past the vector.
  for (const std::size_t position : select_entries(names, pattern)) selected.push_back(names.at(position));
  return selected;
}

// Extracts from an archive of `entries` written to a file named `name`.
std::expected<PackageText, std::string> extract(const std::vector<ZipEntry>& entries, std::string_view extension) {
  test::TempDir dir;
  // The file takes the same extension that is passed to `extract_package`; for example, "docx" is
  // written as package.docx.
  const std::string path = dir.write("package." + std::string(extension), make_zip(entries));
  return extract_package(path, extension);
}

// Every OOXML extension, macro-enabled ones included, takes its title from docProps/core.xml, and
// the three OpenDocument ones use meta.xml and content.xml; only the first entry pattern is
// checked.
TEST(PackageProfileFor, KnowsEveryPackageExtension) {
  const struct {
    std::string_view extension;
    std::string_view title_entry;
    std::string_view first_pattern;
  } known[] = {
      {"docx", "docProps/core.xml", "word/document.xml"}, {"docm", "docProps/core.xml", "word/document.xml"},
      {"pptx", "docProps/core.xml", "ppt/slides/slide*.xml"}, {"pptm", "docProps/core.xml", "ppt/slides/slide*.xml"},
      {"xlsx", "docProps/core.xml", "xl/sharedStrings.xml"}, {"xlsm", "docProps/core.xml", "xl/sharedStrings.xml"},
      {"odt", "meta.xml", "content.xml"}, {"ods", "meta.xml", "content.xml"}, {"odp", "meta.xml", "content.xml"},
  };
  for (const auto& k : known) {
    const PackageProfile* profile = package_profile_for(k.extension);
    ASSERT_NE(profile, nullptr) << k.extension;
    EXPECT_EQ(profile->title_entry, k.title_entry);
    EXPECT_EQ(profile->entry_patterns.front(), k.first_pattern);
  }
  // Lookup is exact: another case, a leading dot, a trailing space, the empty string and
  // non-package extensions all give null.
  for (const std::string_view other : {"", "DOCX", ".docx", "doc", "zip", "txt", "docx "}) {
    EXPECT_EQ(package_profile_for(other), nullptr) << other;
  }
}

TEST(SelectEntries, NumberedEntriesInNumberOrder) {
  const std::vector<std::string_view> names = {
      "ppt/slides/slide10.xml", "ppt/slides/slide2.xml", "ppt/slides/_rels/slide1.xml.rels", "ppt/slides/slide.xml",
      "ppt/slides/slideA.xml", "ppt/slides/slide-1.xml", "ppt/slides/slide1.xml.rels", "ppt/slides/slide03.xml",
      "ppt/slides/slide+3.xml", "ppt/slides/slide1.xml", "ppt/slides/slide4294967295.xml",
      "ppt/slides/slide4294967296.xml", "ppt/slides/slide++5.xml", "ppt/slides/slide 6.xml", "Ppt/slides/slide7.xml",
      "ppt/slides/slide0.xml",
  };
  // Only names whose part between prefix and suffix reads as a number are kept, sorted by value:
  // 0, 1, 2, 3, 3, 10, 4294967295. Empty, lettered, negative, doubled-sign and spaced parts are
  // dropped, as is 4294967296, one past the largest 32-bit value. The two entries that both read
  // as 3 come out with slide+3 first, although slide03 comes earlier in the input.
  EXPECT_EQ(select_names(names, "ppt/slides/slide*.xml"),
            (std::vector<std::string_view>{"ppt/slides/slide0.xml", "ppt/slides/slide1.xml", "ppt/slides/slide2.xml",
                                           "ppt/slides/slide+3.xml", "ppt/slides/slide03.xml",
                                           "ppt/slides/slide10.xml", "ppt/slides/slide4294967295.xml"}));
  // Prefix and suffix must not overlap.
  EXPECT_EQ(select_names({"ab", "a1b", "aab"}, "a*ab"), std::vector<std::string_view>{});
  // Two entries of one name are both selected, each by its own position.
  EXPECT_EQ(select_entries(std::vector<std::string_view>{"s2.xml", "s1.xml", "s2.xml", "s1.xml"}, "s*.xml"),
            (std::vector<std::size_t>{1, 3, 0, 2}));
}

// Without a '*' the whole name must match with the same case; a duplicated name yields both
// positions in input order, and a pattern with no match yields an empty list.
TEST(SelectEntries, PlainNamesAreMatchedExactly) {
  const std::vector<std::string_view> names = {"word/document.xml", "Word/document.xml", "word/document.xml.bak",
                                               "word/document.xml"};
  EXPECT_EQ(select_entries(names, "word/document.xml"), (std::vector<std::size_t>{0, 3}));
  EXPECT_EQ(select_entries(names, "content.xml"), std::vector<std::size_t>{});
}

TEST(CollectEntryText, NamesTheEntryInItsFailures) {
  static constexpr std::string_view text[] = {"a:t"};
  // a.xml begins with bytes 0xFF 0xFE, which cannot start UTF-8; b.xml sets general-purpose flag
  // bit 0, which the Zip format uses to mark an encrypted entry.
  auto archive = zip::Archive::from_bytes(make_zip({{.name = "a.xml", .content = "\xFF\xFE<\0a\0"},
                                                    {.name = "b.xml", .content = "x", .flags = 0x0001}}));
  ASSERT_TRUE(archive.has_value());
  // Both limits are tried, the same pair the next test uses for reading whole and in pieces, so
  // the error text must be identical on either path.
  for (const std::uint64_t whole_limit : {zip::WHOLE_ENTRY_LIMIT, std::uint64_t{0}}) {
    const auto& entries = archive->entries();
    EXPECT_EQ(collect_entry_text(*archive, entries[0], text, {}, whole_limit).error(),
              "a.xml: stream did not contain valid UTF-8");
    EXPECT_EQ(collect_entry_text(*archive, entries[1], text, {}, whole_limit).error(),
              "b.xml: unsupported Zip archive: Password required to decrypt file");
  }
}

TEST(CollectEntryText, InPiecesAsWhole) {
  // A slide of about a megabyte, with references and tags cut by the ends of
  // the pieces it is inflated in: the same text whether the entry is read
  // whole or in pieces.
  static constexpr std::string_view text[] = {"a:t"};
  static constexpr std::string_view breaks[] = {"a:p"};
  std::string body;
  // The body grows until it reaches at least 1 << 20 = 1048576 bytes. Each paragraph carries an
  // entity, a numeric reference, a non-ASCII letter, a comment and a CDATA section, so piece
  // boundaries keep landing inside them.
  for (int i = 0; body.size() < (1 << 20); ++i) {
    body += "<a:p><a:r><a:rPr lang=\"en-GB\" dirty=\"0\"/><a:t>line " + std::to_string(i) +
            " &amp; caf\u00E9 &#x41;</a:t></a:r><!-- c --><a:r><a:t><![CDATA[<x>]]></a:t></a:r></a:p>\n";
  }
  auto archive = zip::Archive::from_bytes(make_zip({{.name = "slide1.xml", .content = slide("first") + body}}));
  ASSERT_TRUE(archive.has_value());
  const zip::Entry& entry = archive->entries().at(0);
  const auto whole = collect_entry_text(*archive, entry, text, breaks, zip::WHOLE_ENTRY_LIMIT);
  // A limit of 0 forces the piecewise path for this entry, and WHOLE_ENTRY_LIMIT is large enough
  // for it to be read in one go.
  const auto pieces = collect_entry_text(*archive, entry, text, breaks, 0);
  ASSERT_TRUE(whole.has_value()) << whole.error();
  ASSERT_TRUE(pieces.has_value()) << pieces.error();
  // "&amp;" becomes "&", "&#x41;" becomes "A", CDATA is kept verbatim as "<x>" and the comment is
  // dropped. The two a:t runs of one paragraph join with no separator, and each a:p ends in a line
  // feed.
  EXPECT_TRUE(whole->starts_with("first\nline 0 & caf\u00E9 A<x>\n"));
  EXPECT_EQ(*pieces, *whole);
}

TEST(ExtractPackage, WordDocumentWithTitle) {
  const auto result = extract(
      {{.name = "[Content_Types].xml", .content = "<Types/>"},
       {.name = "word/document.xml",
        .content = "<w:document><w:body><w:p><w:r><w:t>Hello, </w:t></w:r><w:r><w:t>world</w:t></w:r></w:p>"
                   "<w:p><w:r><w:t xml:space=\"preserve\">A &amp; B</w:t></w:r></w:p></w:body></w:document>"},
       {.name = "docProps/core.xml", .content = core_properties("<dc:title>\n  Annual  report \n</dc:title>")},
       {.name = "word/footer1.xml", .content = "<w:p><w:t>footer</w:t></w:p>"}},
      "docx");
  ASSERT_TRUE(result.has_value()) << result.error();
  // Runs in one w:p join directly and each paragraph ends in a line feed. The footer and
  // [Content_Types].xml are not read, because only word/document.xml matches the docx pattern.
  EXPECT_EQ(result->text, "Hello, world\nA & B\n");
  // Leading and trailing white space, newlines included, is trimmed from the title, while the
  // double space inside it is kept.
  EXPECT_EQ(result->title, "Annual  report");
}

// Two entries with the same name are both read, in archive order, rather than the second replacing
// the first.
TEST(ExtractPackage, EachEntryOfOneNameOnce) {
  const auto result = extract({{.name = "word/document.xml", .content = "<w:p><w:t>first</w:t></w:p>"},
                               {.name = "word/document.xml", .content = "<w:p><w:t>second</w:t></w:p>"}},
                              "docx");
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(result->text, "first\nsecond\n");
}

// These cases show when a title is absent (no entry, an empty title, or one of only white space,
// where U+3000 counts as white space) and when it is present. Several dc:title elements join
// without a separator, the entry name must match in case, and only the first of two same-named
// title entries is read. The cases without word/document.xml also show that a missing text entry
// is not an error.
TEST(ExtractPackage, Titles) {
  const std::string document = "<w:p><w:t>x</w:t></w:p>";
  const struct {
    const char* what;
    std::vector<ZipEntry> entries;
    std::optional<std::string> title;
  } cases[] = {
      {"no title entry", {{.name = "word/document.xml", .content = document}}, std::nullopt},
      {"empty title", {{.name = "docProps/core.xml", .content = core_properties("<dc:title></dc:title>")}},
       std::nullopt},
      {"white-space title", {{.name = "docProps/core.xml", .content = core_properties("<dc:title>\u3000 \n</dc:title>")}},
       std::nullopt},
      {"several titles joined", {{.name = "docProps/core.xml", .content = core_properties("<dc:title>A</dc:title><dc:title>B</dc:title>")}},
       "AB"},
      {"title entry in another case", {{.name = "docProps/Core.xml", .content = core_properties("<dc:title>A</dc:title>")}},
       std::nullopt},
      {"first of two title entries", {{.name = "docProps/core.xml", .content = core_properties("<dc:title>A</dc:title>")},
                                      {.name = "docProps/core.xml", .content = core_properties("<dc:title>B</dc:title>")}},
       "A"},
  };
  for (const auto& c : cases) {
    const auto result = extract(c.entries, "docx");
    ASSERT_TRUE(result.has_value()) << c.what << ": " << result.error();
    EXPECT_EQ(result->title, c.title) << c.what;
  }
}

// Only ppt/slides/slideN.xml entries are read, in numeric order (1, 2, 10, not 1, 10, 2). The rels
// file and the notes slide are skipped, and with no core.xml there is no title.
TEST(ExtractPackage, PresentationSlidesInNumberOrder) {
  const auto result = extract({{.name = "ppt/slides/slide10.xml", .content = slide("ten")},
                               {.name = "ppt/slides/slide2.xml", .content = slide("two")},
                               {.name = "ppt/slides/_rels/slide1.xml.rels", .content = "<a:t>rels</a:t>"},
                               {.name = "ppt/notesSlides/notesSlide1.xml", .content = slide("notes")},
                               {.name = "ppt/slides/slide1.xml", .content = slide("one")}},
                              "pptx");
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(result->text, "one\ntwo\nten\n");
  EXPECT_EQ(result->title, std::nullopt);
}

TEST(ExtractPackage, SpreadsheetSharedStringsOnly) {
  const auto result =
      extract({{.name = "xl/worksheets/sheet1.xml", .content = "<c t=\"inlineStr\"><is><t>inline</t></is></c>"},
               {.name = "xl/sharedStrings.xml",
                .content = "<sst><si><t>first</t></si><si><r><t>rich </t></r><r><t>text</t></r>"
                           "<rPh><t>phonetic</t></rPh></si><si><t/></si></sst>"}},
              "xlsx");
  ASSERT_TRUE(result.has_value()) << result.error();
  // Each si ends in a line feed and rich runs join directly, with the phonetic rPh text appended.
  // The empty <t/> gives an empty line, and the inline string in the worksheet is never read.
  EXPECT_EQ(result->text, "first\nrich textphonetic\n\n");
}

TEST(ExtractPackage, OpenDocumentTextWithNote) {
  const auto result = extract(
      {{.name = "mimetype", .content = "application/vnd.oasis.opendocument.text", .method = 0},
       {.name = "content.xml",
        .content = "<office:text><text:h text:outline-level=\"1\">Heading</text:h><text:p>x<text:note>"
                   "<text:note-body><text:p>y</text:p></text:note-body></text:note>z</text:p></office:text>"},
       {.name = "meta.xml", .content = "<office:meta><dc:title>Note test</dc:title></office:meta>"}},
      "odt");
  ASSERT_TRUE(result.has_value()) << result.error();
  // The note's own text:p is output inline where the note sits and ends a line, so the outer
  // paragraph "x...z" is split into "xy" and "z".
  EXPECT_EQ(result->text, "Heading\nxy\nz\n");
  EXPECT_EQ(result->title, "Note test");
}

// In every one of these extensions, no entry matches a pattern: the document name differs in case
// and the slide name has no number. The result is empty text, not an error.
TEST(ExtractPackage, EmptyTextWithoutTheTextEntry) {
  for (const std::string_view extension : {"docx", "pptx", "xlsx", "ods"}) {
    const auto result = extract({{.name = "Word/document.xml", .content = "<w:p><w:t>x</w:t></w:p>"},
                                 {.name = "ppt/slides/slide.xml", .content = slide("x")}},
                                extension);
    ASSERT_TRUE(result.has_value()) << extension << ": " << result.error();
    EXPECT_EQ(result->text, "") << extension;
  }
}

TEST(ExtractPackage, Failures) {
  test::TempDir dir;
  const std::string not_zip = dir.write("plain.docx", "PK but not an archive");
  // A missing file yields the operating system's error text, with no package prefix.
  EXPECT_EQ(extract_package(dir.path("missing.docx"), "docx").error(), "No such file or directory (os error 2)");
  // A file that starts with "PK" but has no end-of-central-directory record is rejected, with the
  // reason prefixed by "not a readable docx".
  EXPECT_EQ(extract_package(not_zip, "docx").error(), "not a readable docx: invalid Zip archive: Could not find EOCD");
  // The extension argument, not the file's name, chooses the extractor, so a .docx file given
  // "txt" has none.
  EXPECT_EQ(extract_package(not_zip, "txt").error(), "no text extractor for .txt");

  // Each case fails in a single entry, and the whole extraction fails with that entry's name. For
  // example, the wrong crc32 of 7 on slide 3 discards the text of slides 1 and 2.
  const struct {
    const char* what;
    std::vector<ZipEntry> entries;
    std::string_view extension;
    std::string message;
  } cases[] = {
      {"damaged third slide",
       {{.name = "ppt/slides/slide1.xml", .content = slide("one")},
        {.name = "ppt/slides/slide2.xml", .content = slide("two")},
        {.name = "ppt/slides/slide3.xml", .content = slide("three"), .crc32 = 7}},
       "pptx",
       "ppt/slides/slide3.xml: Invalid checksum"},
      {"UTF-16 slide",
       {{.name = "ppt/slides/slide3.xml", .content = std::string("\xFF\xFE<\0p\0>\0", 8)}},
       "pptx",
       "ppt/slides/slide3.xml: stream did not contain valid UTF-8"},
      {"title entry not UTF-8",
       {{.name = "word/document.xml", .content = "<w:p><w:t>fine</w:t></w:p>"},
        {.name = "docProps/core.xml", .content = "<dc:title>\xC3</dc:title>"}},
       "docx",
       "docProps/core.xml: stream did not contain valid UTF-8"},
      {"encrypted content",
       {{.name = "content.xml", .content = "<text:p>x</text:p>", .flags = 0x0001}},
       "odt",
       "content.xml: unsupported Zip archive: Password required to decrypt file"},
      {"bzip2 content",
       {{.name = "xl/sharedStrings.xml", .content = "BZh9", .method = 12}},
       "xlsm",
       "xl/sharedStrings.xml: unsupported Zip archive: Compression method not supported"},
      {"corrupt stream",
       {{.name = "word/document.xml", .content = "x", .data = std::string("\x07\x00", 2)}},
       "docm",
       "word/document.xml: corrupt deflate stream"},
  };
  for (const auto& c : cases) {
    const auto result = extract(c.entries, c.extension);
    ASSERT_FALSE(result.has_value()) << c.what;
    EXPECT_EQ(result.error(), c.message) << c.what;
  }
}

}  // namespace
}  // namespace sorvane
