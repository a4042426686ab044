#include "extract/extract.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/e2e.hpp"
#include "support/pdf_writer.hpp"
#include "support/zip_writer.hpp"

namespace sorvane {
namespace {

using test::TempDir;

TEST(ExtensionOf, TakesEverythingAfterTheLastDotLowerCased) {
  const struct {
    const char* address;
    const char* extension;
  } cases[] = {
      {"README", ""},
      {"notes.", ""},
      {"Report.PDF", "pdf"},
      {"archive.tar.gz", "gz"},
      {"docs.old/CHANGES", "old/changes"},
      {"index.HTM", "htm"},
      {".profile", "profile"},
      {"a/b.c/d.TxT", "txt"},
      // Only ASCII letters are lowered; other bytes stay as they are.
      {"x.\xC3\x89T\xC3\x89", "\xC3\x89t\xC3\x89"},
  };
  for (const auto& c : cases) EXPECT_EQ(extension_of(c.address), c.extension) << c.address;
}

TEST(NormalizeWhitespace, CollapsesWordsAndEmptyLines) {
  const struct {
    std::string input;
    std::string expected;
  } cases[] = {
      // A line "a   b" ending in CR LF, three empty lines (two of them ending
      // in CR LF), then " c\t": three lines remain.
      {"a   b\r\n\r\n\n\r\n c\t", "a b\n\nc"},
      {"", ""},
      {" \t\r\n\n\x0B\x0C", ""},
      {"one\ntwo", "one\ntwo"},
      {"one\n\ntwo\n", "one\n\ntwo"},
      {"\n\n\nstart", "start"},
      {"end\n\n\n", "end"},
      // Unicode White_Space splits words: NBSP, ideographic space, NEL, LS.
      {"a\xC2\xA0" "b\xE3\x80\x80" "c\xC2\x85" "d\xE2\x80\xA8" "e", "a b c d e"},
      // Characters outside the set are word characters: U+200B, U+FEFF, NUL.
      {"a\xE2\x80\x8B" "b \xEF\xBB\xBF \x01", "a\xE2\x80\x8B" "b \xEF\xBB\xBF \x01"},
      // A lone carriage return is whitespace inside a line.
      {"a\rb", "a b"},
      // A line of whitespace only counts as empty.
      {"x\n \t \ny", "x\n\ny"},
      // Bytes that are not UTF-8 are kept as word bytes.
      {"\xFF \xE2\x80", "\xFF \xE2\x80"},
  };
  for (const auto& c : cases) EXPECT_EQ(normalize_whitespace(c.input), c.expected) << c.input;
}

TEST(FormatUtcSeconds, CivilDatesOnTheProlepticGregorianCalendar) {
  const struct {
    std::int64_t seconds;
    const char* expected;
  } cases[] = {
      {0, "1970-01-01T00:00:00Z"},
      {1709647629, "2024-03-05T14:07:09Z"},
      {1000000000, "2001-09-09T01:46:40Z"},
      {94694399, "1972-12-31T23:59:59Z"},
      {951825600, "2000-02-29T12:00:00Z"},
      {951868800, "2000-03-01T00:00:00Z"},
      {4107542399, "2100-02-28T23:59:59Z"},
      {4107542400, "2100-03-01T00:00:00Z"},
      {13574563200, "2400-02-29T00:00:00Z"},
      {253402300799, "9999-12-31T23:59:59Z"},
      {253402300800, "10000-01-01T00:00:00Z"},
      {std::numeric_limits<std::int64_t>::max(), "292277026596-12-04T15:30:07Z"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_utc_seconds(c.seconds), c.expected) << c.seconds;
  EXPECT_EQ(format_utc_seconds(-1), std::nullopt);
  EXPECT_EQ(format_utc_seconds(std::numeric_limits<std::int64_t>::min()), std::nullopt);
}

// Sets the modification time of `path`; false when the file system refuses.
bool set_mtime(const std::string& path, std::int64_t seconds, long nanoseconds) {
  const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(seconds), nanoseconds}};
  if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) return false;
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && st.st_mtim.tv_sec == seconds;
}

TEST(ExtractDocument, AssemblesAPlainTextDocument) {
  TempDir dir;
  const std::string path = dir.write("notes/Read Me.TXT", "\n  Hello,\r\n  world.\t\n\n");
  ASSERT_TRUE(set_mtime(path, 1000000000, 999000000));
  const auto doc = extract_document(path, "notes/Read Me.TXT");
  ASSERT_TRUE(doc.has_value()) << doc.error();
  EXPECT_EQ(doc->address, "notes/Read Me.TXT");
  // Plain text is only trimmed: the carriage return and inner spaces stay.
  EXPECT_EQ(doc->text, "Hello,\r\n  world.");
  EXPECT_EQ(doc->title, "Read Me.TXT");
  EXPECT_EQ(doc->published, "2001-09-09T01:46:40Z");
  EXPECT_EQ(doc->language, std::nullopt);
  EXPECT_EQ(doc->url, std::nullopt);
  ASSERT_EQ(doc->extra.size(), 2u);
  EXPECT_EQ(std::get<std::uint64_t>(doc->extra.at("bytes").value), 22u);
  EXPECT_EQ(std::get<std::string>(doc->extra.at("extension").value), "txt");
}

TEST(ExtractDocument, AddressesWithoutExtensionAreText) {
  TempDir dir;
  for (const char* address : {"README", "notes.", "dir/README"}) {
    const std::string path = dir.write("f", "\xEF\xBB\xBFtext");
    const auto doc = extract_document(path, address);
    ASSERT_TRUE(doc.has_value()) << address << ": " << doc.error();
    // The byte-order mark is not whitespace and stays.
    EXPECT_EQ(doc->text, "\xEF\xBB\xBFtext");
    EXPECT_EQ(std::get<std::string>(doc->extra.at("extension").value), "") << address;
  }
  // A dot in a folder name makes an extension with a slash in it.
  EXPECT_EQ(extract_document(dir.path("f"), "docs.old/CHANGES").error(), "no text extractor for .old/changes");
}

TEST(ExtractDocument, FailureReasons) {
  TempDir dir;
  dir.write("blank.txt", " \t\r\n\n\xE3\x80\x80\n");
  dir.write("empty", "");
  dir.write("latin1.txt", "caf\xE9");
  dir.write("utf16.txt", std::string("\xFF\xFEh\0i\0", 6));
  dir.write("Photo.JPG", "\xFF\xD8\xFF");
  dir.write("archive.tar.gz", "x");
  const struct {
    const char* address;
    const char* reason;
  } cases[] = {
      {"blank.txt", "no extractable text"},
      {"empty", "no extractable text"},
      {"latin1.txt", "not text"},
      {"utf16.txt", "not text"},
      {"missing.txt", "No such file or directory (os error 2)"},
      {"Photo.JPG", "no text extractor for .jpg"},
      {"archive.tar.gz", "no text extractor for .gz"},
  };
  for (const auto& c : cases) {
    const auto doc = extract_document(dir.path(c.address), c.address);
    ASSERT_FALSE(doc.has_value()) << c.address;
    EXPECT_EQ(doc.error(), c.reason) << c.address;
  }
}

TEST(ExtractDocument, ControlCharactersAreNotEmptyText) {
  TempDir dir;
  const std::string path = dir.write("c.txt", std::string(" \0\x01 ", 4));
  const auto doc = extract_document(path, "c.txt");
  ASSERT_TRUE(doc.has_value()) << doc.error();
  EXPECT_EQ(doc->text, std::string("\0\x01", 2));
}

TEST(ExtractDocument, NoPublishedTimeBefore1970) {
  TempDir dir;
  const std::string path = dir.write("old.txt", "old");
  // Half a second before the epoch: still before it, so no time at all.
  if (!set_mtime(path, -1, 500000000)) GTEST_SKIP() << "file system keeps no times before 1970";
  const auto doc = extract_document(path, "old.txt");
  ASSERT_TRUE(doc.has_value()) << doc.error();
  EXPECT_EQ(doc->published, std::nullopt);
  EXPECT_EQ(std::get<std::uint64_t>(doc->extra.at("bytes").value), 3u);
}

TEST(ExtractDocument, MarkupRoutesFollowTheLowerCasedExtension) {
  TempDir dir;
  // Whatever the converters make of them, these are read as text and reach
  // a converter rather than the unknown-extension failure.
  for (const char* address : {"index.HTM", "page.html", "notes.MD", "notes.markdown"}) {
    const std::string path = dir.write(address, "word");
    const auto doc = extract_document(path, address);
    ASSERT_TRUE(doc.has_value()) << address << ": " << doc.error();
    EXPECT_NE(doc->text.find("word"), std::string::npos) << address;
  }
  dir.write("bad.html", "\xC0\xAF");
  EXPECT_EQ(extract_document(dir.path("bad.html"), "bad.html").error(), "not text");
}

TEST(ExtractDocument, TitleFromTheConverterElseTheFileName) {
  TempDir dir;
  const struct {
    const char* address;
    const char* content;
    const char* title;
  } cases[] = {
      {"site/Shop.HTM", "<html><head><title>The shop</title></head><body>body</body></html>", "The shop"},
      {"site/blank title.html", "<title> \t </title><p>body</p>", "blank title.html"},
      {"guide.md", "# Guide\n\nbody\n", "Guide"},
      {"notes/plain.markdown", "body\n", "plain.markdown"},
  };
  for (const auto& c : cases) {
    const auto doc = extract_document(dir.write(c.address, c.content), c.address);
    ASSERT_TRUE(doc.has_value()) << c.address << ": " << doc.error();
    EXPECT_EQ(doc->title, c.title) << c.address;
  }
}

// A word-processing package with one paragraph per element of
// `paragraphs`, and `core` as its core properties entry when not empty.
std::string docx(const std::vector<std::string>& paragraphs, const std::string& core) {
  std::string body;
  for (const auto& p : paragraphs) body += "<w:p><w:r><w:t xml:space=\"preserve\">" + p + "</w:t></w:r></w:p>";
  std::vector<test::ZipEntry> entries{
      {.name = "word/document.xml",
       .content = "<w:document xmlns:w=\"urn:w\"><w:body>" + body + "</w:body></w:document>"}};
  if (!core.empty()) entries.push_back({.name = "docProps/core.xml", .content = core});
  return test::make_zip(entries);
}

TEST(ExtractDocument, PackageTextIsNormalised) {
  TempDir dir;
  const std::string core = "<cp:coreProperties xmlns:dc=\"urn:dc\"><dc:title> Plan </dc:title></cp:coreProperties>";
  const std::string path = dir.write("Q1.DOCX", docx({"  a   b\t", "", "", "c\xC2\xA0\xC2\xA0" "d "}, core));
  const auto doc = extract_document(path, "reports/Q1.DOCX");
  ASSERT_TRUE(doc.has_value()) << doc.error();
  EXPECT_EQ(doc->text, "a b\n\nc d");
  EXPECT_EQ(doc->title, "Plan");
  EXPECT_EQ(std::get<std::string>(doc->extra.at("extension").value), "docx");

  const auto untitled = extract_document(dir.write("u.docx", docx({"text"}, "")), "u.docx");
  ASSERT_TRUE(untitled.has_value()) << untitled.error();
  EXPECT_EQ(untitled->title, "u.docx");

  EXPECT_EQ(extract_document(dir.write("e.docx", docx({" ", "\t"}, core)), "e.docx").error(), "no extractable text");
  // Failures of the package reader pass through unchanged.
  EXPECT_EQ(extract_document(dir.write("Report.DOCX", "not a zip"), "Report.DOCX").error(),
            "not a readable docx: invalid Zip archive: Could not find EOCD");
}

TEST(ExtractDocument, PdfTextIsNormalisedAndHasNoTitle) {
  TempDir dir;
  const std::string path =
      dir.write("Report.PDF", test::single_page_pdf("BT /F1 12 Tf 72 700 Td (two    words) Tj ET"));
  const auto doc = extract_document(path, "reports/2023/Report.PDF");
  ASSERT_TRUE(doc.has_value()) << doc.error();
  EXPECT_EQ(doc->text, "two words");
  EXPECT_EQ(doc->title, "Report.PDF");
  EXPECT_EQ(std::get<std::string>(doc->extra.at("extension").value), "pdf");
  EXPECT_FALSE(extract_document(dir.write("bad.pdf", "%PDF-1.4 nothing"), "bad.pdf").has_value());
}

}  // namespace
}  // namespace sorvane
