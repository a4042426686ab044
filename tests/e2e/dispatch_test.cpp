// The adapter run over small folders: which files become doc records and
// which become skip records, byte for byte.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/e2e.hpp"

namespace sorvane {
namespace {

using test::doc_line;
using test::DONE_LINE;
using test::FIXED_PUBLISHED;
using test::HELLO_LINE;
using test::skip_line;
using test::TempDir;

// Writes `bytes` to `relative` in `corpus` with the fixed modification time
// and a fraction of a second that the adapter must drop.
void put(const TempDir& corpus, const std::string& relative, const std::string& bytes) {
  test::set_mtime(corpus.write(relative, bytes), test::FIXED_MTIME, 750000000);
}

// Records come out in byte order of the relative path, so upper-case names sort before lower-case
// ones; a name with no dot or ending in a dot is read as text with an empty extension.
TEST(Dispatch, TextFilesAndUnknownExtensions) {
  TempDir corpus;
  TempDir config;
  // The expected text drops the leading spaces and trailing newlines but keeps the inner \r\n and
  // tab; the size 25 is the file's full byte count.
  put(corpus, "B.txt", "  line one\r\n\tline \"two\"\n\n");
  put(corpus, "Photo.JPG", "\xFF\xD8\xFF\xE0");
  // The byte-order mark stays in the text and counts in the size: 3 bytes plus 7 gives 10.
  put(corpus, "README", "\xEF\xBB\xBFread me");
  put(corpus, "archive.tar.gz", "\x1F\x8B");
  put(corpus, "blank.txt", " \t\r\n\n");
  // The extension is taken after the last dot of the whole relative path and lower-cased, so the
  // directory name docs.old gives .old/changes.
  put(corpus, "docs.old/CHANGES", "changes");
  put(corpus, "empty.text", "");
  // Bytes that are not valid UTF-8, here and in utf16.txt, give the reason not text; empty or
  // whitespace-only files give no extractable text.
  put(corpus, "latin1.text", "caf\xE9");
  put(corpus, "notes.", "dotted");
  // The title is the file name without its directory, while the extension is lower-cased to text.
  put(corpus, "sub/Mixed Case.TEXT", "x");
  put(corpus, "utf16.txt", std::string("\xFF\xFEh\0i\0", 6));

  const auto result = test::run_on_folder(config, corpus.path());
  const std::string expected = std::string(HELLO_LINE) +
                               doc_line("B.txt", "line one\r\n\tline \"two\"", "B.txt", FIXED_PUBLISHED, 25, "txt") +
                               skip_line("Photo.JPG", "no text extractor for .jpg") +
                               doc_line("README", "\xEF\xBB\xBFread me", "README", FIXED_PUBLISHED, 10, "") +
                               skip_line("archive.tar.gz", "no text extractor for .gz") +
                               skip_line("blank.txt", "no extractable text") +
                               skip_line("docs.old/CHANGES", "no text extractor for .old/changes") +
                               skip_line("empty.text", "no extractable text") +
                               skip_line("latin1.text", "not text") +
                               doc_line("notes.", "dotted", "notes.", FIXED_PUBLISHED, 6, "") +
                               doc_line("sub/Mixed Case.TEXT", "x", "Mixed Case.TEXT", FIXED_PUBLISHED, 1, "text") +
                               skip_line("utf16.txt", "not text") + std::string(DONE_LINE);
  EXPECT_EQ(result.out, expected);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);
}

TEST(Dispatch, UnreadableFileIsSkippedAndTheRunGoesOn) {
  // Mode 0 stops only a non-root user from opening a.txt; under root it would become a doc record.
  if (::geteuid() == 0) GTEST_SKIP() << "root reads files without permission";
  TempDir corpus;
  TempDir config;
  put(corpus, "a.txt", "locked");
  put(corpus, "b.txt", "open");
  // The open error is reported as the system message with its number, and b.txt still follows it.
  ASSERT_EQ(::chmod(corpus.path("a.txt").c_str(), 0), 0);
  const auto result = test::run_on_folder(config, corpus.path());
  EXPECT_EQ(result.out, std::string(HELLO_LINE) + skip_line("a.txt", "Permission denied (os error 13)") +
                            doc_line("b.txt", "open", "b.txt", FIXED_PUBLISHED, 4, "txt") + std::string(DONE_LINE));
  EXPECT_EQ(result.status, 0);
}

TEST(Dispatch, FilesBeforeTheEpochHaveNoPublishedTime) {
  TempDir corpus;
  TempDir config;
  const std::string path = corpus.write("old.txt", "old");
  // The access time is left alone; the modification time is set to one day before 1970.
  const timespec times[2] = {{0, UTIME_OMIT}, {-86400, 0}};
  struct stat st {};
  // Reading the time back catches file systems that clamp it instead of failing.
  if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0 || ::stat(path.c_str(), &st) != 0 ||
      st.st_mtim.tv_sec != -86400) {
    GTEST_SKIP() << "file system keeps no times before 1970";
  }
  const auto result = test::run_on_folder(config, corpus.path());
  // A negative modification time still gives a doc record, only with no published time.
  EXPECT_EQ(result.out, std::string(HELLO_LINE) + doc_line("old.txt", "old", "old.txt", std::nullopt, 3, "txt") +
                            std::string(DONE_LINE));
}

// The bundled sample corpus holds one small file of every supported kind and
// one unsupported file; each supported file must yield a document.
TEST(Dispatch, SampleCorpusYieldsADocumentPerSupportedFile) {
  const std::filesystem::path sample = std::filesystem::path(SORVANE_SOURCE_DIR) / "sample" / "corpus";
  if (!std::filesystem::is_directory(sample)) GTEST_SKIP() << "no sample corpus beside the sources";
  TempDir config;
  const auto result = test::run_on_folder(config, sample.string());
  ASSERT_EQ(result.status, 0) << result.err;
  const auto lines = test::lines_of(result.out);
  for (const auto& line : lines) {
    // rfind from position 0 tests only for the prefix: every skip record must be the unsupported
    // .bin file.
    if (line.rfind("{\"t\":\"skip\"", 0) == 0) {
      EXPECT_NE(line.find("\"reason\":\"no text extractor for .bin\""), std::string::npos) << line;
    }
  }
  std::size_t docs = 0;
  for (const auto& line : lines) docs += line.rfind("{\"t\":\"doc\"", 0) == 0 ? 1 : 0;
  // At least 11 doc records are required, and the full output is printed on failure.
  EXPECT_GE(docs, 11u) << result.out;
}

}  // namespace
}  // namespace sorvane
