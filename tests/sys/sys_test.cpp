#include "sys/sys.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "support/e2e.hpp"

namespace sorvane::sys {
namespace {

TEST(SysOsErrorText, DescriptionThenNumber) {
  EXPECT_EQ(os_error_text(2), "No such file or directory (os error 2)");
  EXPECT_EQ(os_error_text(13), "Permission denied (os error 13)");
  EXPECT_EQ(os_error_text(32), "Broken pipe (os error 32)");
}

TEST(SysPathText, ReplacesInvalidSequences) {
  EXPECT_EQ(path_text("/tmp/caf\xC3\xA9"), "/tmp/caf\xC3\xA9");
  EXPECT_EQ(path_text("/tmp/caf\xE9"), "/tmp/caf\xEF\xBF\xBD");
}

TEST(SysReadWholeFile, ReadsEveryByte) {
  test::TempDir dir;
  std::string large(3 * 1024 * 1024 + 7, '\0');
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 131 % 251);
  for (const std::string& bytes : {std::string(), std::string("x"), large}) {
    const auto content = read_whole_file(dir.write("f", bytes));
    ASSERT_TRUE(content.has_value()) << content.error();
    EXPECT_EQ(*content, bytes);
  }
}

TEST(SysReadWholeFile, FilesWithoutASizeAreReadToTheEnd) {
  // /proc files report size 0 in their metadata but have content.
  const auto status = read_whole_file("/proc/self/status");
  ASSERT_TRUE(status.has_value()) << status.error();
  EXPECT_EQ(status->rfind("Name:", 0), 0u);

  // A pipe delivering more than the first buffer in several pieces.
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const std::string sent(200 * 1024 + 3, 'p');
  std::thread writer([&] {
    std::size_t done = 0;
    while (done < sent.size()) {
      const ssize_t n = ::write(fds[1], sent.data() + done, std::min<std::size_t>(4096, sent.size() - done));
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    ::close(fds[1]);
  });
  const auto received = read_whole_descriptor(fds[0]);
  writer.join();
  ::close(fds[0]);
  ASSERT_TRUE(received.has_value()) << received.error();
  EXPECT_EQ(received->size(), sent.size());
}

TEST(SysReadWholeFile, Failures) {
  test::TempDir dir;
  EXPECT_EQ(read_whole_file(dir.path("missing")).error(), "No such file or directory (os error 2)");
  EXPECT_EQ(read_whole_file(dir.path()).error(), "Is a directory (os error 21)");
  EXPECT_EQ(read_whole_file(std::string("a\0b", 3)).error(), "file name contained an unexpected NUL byte");
  EXPECT_EQ(read_whole_descriptor(-1).error(), "Bad file descriptor (os error 9)");
}

}  // namespace
}  // namespace sorvane::sys
