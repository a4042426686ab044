/*
 * Checks read_text_file through files written to a temporary folder. Valid UTF-8 comes back byte
 * for byte, and any other content fails with the message "not text". Operating system failures are
 * reported as the system's message followed by "(os error N)".
 */
#include "extract/text_file.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "support/e2e.hpp"

namespace sorvane {
namespace {

using test::TempDir;

TEST(ReadTextFile, ReturnsValidUtf8ByteForByte) {
  TempDir dir;
  const std::string cases[] = {
      "",
      "\xEF\xBB\xBF" "BOM stays",
      "line one\r\nline two\r\n",
      std::string("h\0e\0l\0l\0o\0", 10),  // UTF-16LE without a byte-order mark
      "\xF0\x9F\x98\x80 \xE2\x82\xAC \xF4\x8F\xBF\xBF",
  };
  for (const auto& bytes : cases) {
    // dir.write returns the path of the file it wrote, and that path is what gets read back.
    const auto text = read_text_file(dir.write("f", bytes));
    ASSERT_TRUE(text.has_value()) << text.error();
    EXPECT_EQ(*text, bytes);
  }
}

TEST(ReadTextFile, RejectsAnythingThatIsNotUtf8) {
  TempDir dir;
  const std::string cases[] = {
      "caf\xE9",                       // Latin-1
      "\xFF\xFEh\0",                   // UTF-16 byte-order mark
      "valid until the last byte\xC3",  // cut off at the end
      "\xED\xA0\x80",                  // a surrogate
      "\xC0\xAF",                      // overlong
  };
  for (const auto& bytes : cases) {
    const auto text = read_text_file(dir.write("f", bytes));
    ASSERT_FALSE(text.has_value()) << bytes;
    EXPECT_EQ(text.error(), "not text");
  }
}

TEST(ReadTextFile, OperatingSystemErrors) {
  TempDir dir;
  EXPECT_EQ(read_text_file(dir.path("gone.txt")).error(), "No such file or directory (os error 2)");
  EXPECT_EQ(read_text_file(dir.mkdir("folder.txt")).error(), "Is a directory (os error 21)");
}

TEST(ReadTextFile, PermissionDenied) {
  // Root would still read a file with mode 0, so the expected error could not occur.
  if (::geteuid() == 0) GTEST_SKIP() << "root reads files without permission";
  TempDir dir;
  const std::string locked = dir.write("locked.txt", "secret");
  // Mode 0 removes every permission bit, so opening the file for reading must fail.
  ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
  EXPECT_EQ(read_text_file(locked).error(), "Permission denied (os error 13)");
}

}  // namespace
}  // namespace sorvane
