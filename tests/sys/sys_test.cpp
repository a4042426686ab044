#include "sys/sys.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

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

TEST(SysOpenDocument, OnlyARegularFileOpens) {
  test::TempDir dir;
  const std::string file = dir.write("doc.txt", "content");
  const auto opened = open_document(file);
  ASSERT_TRUE(opened.has_value()) << opened.error();
  ::close(*opened);

  // What a walk's regular file may have been swapped for: a FIFO without a
  // writer (opening must not wait for one), a link to an endless device or
  // to a regular file, a folder.
  const std::string fifo = dir.path("fifo.txt");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string to_zero = dir.path("zero.txt");
  ASSERT_EQ(::symlink("/dev/zero", to_zero.c_str()), 0);
  const std::string to_file = dir.path("link.txt");
  ASSERT_EQ(::symlink(file.c_str(), to_file.c_str()), 0);
  const struct {
    std::string path;
    std::string message;
  } cases[] = {
      {fifo, "not a regular file"},
      {to_zero, "Too many levels of symbolic links (os error 40)"},
      {to_file, "Too many levels of symbolic links (os error 40)"},
      {dir.mkdir("folder.txt"), "Is a directory (os error 21)"},
      {dir.path("missing.txt"), "No such file or directory (os error 2)"},
      {std::string("a\0b", 3), "file name contained an unexpected NUL byte"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(open_document(c.path).error(), c.message) << c.path;
    EXPECT_EQ(read_whole_file(c.path).error(), c.message) << c.path;
  }
}

TEST(SysReadNamedFile, FollowsLinks) {
  test::TempDir dir;
  const std::string file = dir.write("config.toml", "corpus = \"x\"");
  const std::string link = dir.path("link.toml");
  ASSERT_EQ(::symlink(file.c_str(), link.c_str()), 0);
  EXPECT_EQ(read_named_file(link).value_or("failed"), "corpus = \"x\"");
  EXPECT_EQ(read_named_file(dir.path()).error(), "Is a directory (os error 21)");
}

// Runs `body` in a child process, so that the limits it sets do not outlive
// it, and gives its exit status: what `body` returns, or 128 + the signal
// number when it was killed; -1 when the child cannot be started.
int status_in_child(const std::function<int()>& body) {
  const pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) ::_exit(body());
  return test::wait_for_exit(child);
}

TEST(SysLimitMemory, AnAllocationPastTheCeilingFails) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "AddressSanitizer's shadow memory counts against the limit";
#endif
  EXPECT_EQ(memory_ceiling(16ULL << 30), 12ULL << 30);
  EXPECT_GT(physical_memory(), 0u);
  // In a child process, which the limit must not outlive.
  EXPECT_EQ(status_in_child([] {
              if (limit_memory(256u << 20) != 0) return 1;
              // Never raised again by a higher ceiling.
              (void)limit_memory(1ULL << 40);
              try {
                std::string big(512u << 20, 'x');
                return 2;
              } catch (const std::bad_alloc&) {
                std::string small(16u << 20, 'x');
                return small.size() == 16u << 20 ? 0 : 3;
              }
            }),
            0);
}

TEST(SysDataAllowance, LimitsAllocationsWhileItLives) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "AddressSanitizer's shadow memory counts against the limit";
#endif
  EXPECT_GT(data_in_use(), 0u);
  EXPECT_EQ(status_in_child([] {
              int status = 0;
              {
                const DataAllowance allowance(64u << 20);
                try {
                  std::string big(256u << 20, 'x');
                  status = 2;
                } catch (const std::bad_alloc&) {
                  std::string small(16u << 20, 'x');
                  if (small.size() != 16u << 20) status = 3;
                }
              }
              // The limit before it is back.
              try {
                std::string big(256u << 20, 'x');
              } catch (const std::bad_alloc&) {
                status = 4;
              }
              return status;
            }),
            0);
}

TEST(SysDataAllowance, TheHeapReserveIsPartOfTheAllowance) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "AddressSanitizer's shadow memory counts against the limit";
#endif
  const int status = status_in_child([] {
    prepare_heap();
    constexpr std::size_t MIB = 1u << 20;
    constexpr std::size_t BLOCK = 4 * MIB;
    std::size_t taken = 0;
    {
      const DataAllowance allowance(48 * MIB);
      std::vector<std::unique_ptr<char[]>> blocks;
      try {
        while (taken < 256 * MIB) {
          blocks.emplace_back(new char[BLOCK]);
          taken += BLOCK;
        }
      } catch (const std::bad_alloc&) {
      }
    }
    // About the allowance, whether it is served from the reserve or not.
    return taken >= 40 * MIB && taken <= 52 * MIB ? 0 : static_cast<int>(taken / MIB);
  });
  EXPECT_EQ(status, 0) << "MiB taken, when not 0";
}

}  // namespace
}  // namespace sorvane::sys
