/*
 * Tests of the corpus walk. Each test builds a tree in a temporary folder, collects the files
 * beneath its root, sorts them with sort_corpus_files and compares the relative addresses.
 * Together the tests pin down the byte order of the result and which entries are passed over. They
 * also check the failures that stop the whole walk and the unreachable files that are dropped
 * without one.
 */
#include "walk/walk.hpp"

#include <algorithm>
#include <climits>
#include <fcntl.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "support/e2e.hpp"

namespace sorvane {
namespace {

using test::TempDir;

std::vector<std::string> addresses(const std::vector<CorpusFile>& files) {
  std::vector<std::string> out;
  for (const auto& file : files) out.push_back(file.address);
  return out;
}

// The sorted addresses beneath `root`, or the walk's failure message.
std::expected<std::vector<std::string>, std::string> walk(const std::string& root) {
  // The root is passed as both arguments. Any failure message is handed on unchanged.
  std::vector<CorpusFile> files;
  auto result = collect_corpus_files(root, root, files);
  if (!result) return std::unexpected(result.error());
  sort_corpus_files(files);
  return addresses(files);
}

// The order is plain byte order: "10.txt" comes before "9.txt" and "B" before "a". '-' (0x2D), '.'
// (0x2E) and '/' (0x2F) put "sub-x/a.txt" before "sub.txt" before "sub/a.txt". The empty folder
// "hollow/inside" adds nothing.
TEST(Walk, FindsRegularFilesAtEveryDepthInByteOrder) {
  TempDir dir;
  for (const char* name : {"b.txt", "B.txt", "a.txt", "10.txt", "9.txt", "sub/a.txt", "sub.txt", "sub-x/a.txt",
                           "deep/er/still/f", "empty", "a./x.txt"})
    dir.write(name, "");
  dir.mkdir("hollow/inside");
  const auto found = walk(dir.path());
  ASSERT_TRUE(found) << found.error();
  EXPECT_EQ(*found, (std::vector<std::string>{"10.txt", "9.txt", "B.txt", "a./x.txt", "a.txt", "b.txt",
                                              "deep/er/still/f", "empty", "sub-x/a.txt", "sub.txt", "sub/a.txt"}));
}

// Only a/b.txt is expected. Hidden files and folders at any depth are skipped, as are links to a
// file, to a folder, to outside the root, dangling links and the "up" loop, along with the FIFO
// and the socket.
TEST(Walk, PassesOverHiddenNamesLinksAndSpecialFiles) {
  TempDir dir;
  dir.write("a/b.txt", "x");
  dir.write("a/.cache/x.txt", "x");
  dir.write(".notes.txt", "x");
  dir.write(".hidden/y.txt", "x");
  TempDir outside;
  outside.write("o.txt", "x");
  ASSERT_EQ(::symlink(dir.path("a/b.txt").c_str(), dir.path("file-link").c_str()), 0);
  ASSERT_EQ(::symlink(dir.path("a").c_str(), dir.path("dir-link").c_str()), 0);
  ASSERT_EQ(::symlink(outside.path().c_str(), dir.path("out-link").c_str()), 0);
  ASSERT_EQ(::symlink("nowhere", dir.path("dangling").c_str()), 0);
  ASSERT_EQ(::symlink("..", dir.path("a/up").c_str()), 0);
  ASSERT_EQ(::mkfifo(dir.path("fifo").c_str(), 0600), 0);
  // The socket is bound only when its path fits in sun_path; otherwise the test runs without it.
  // It is closed only after the walk, so it exists during it.
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string sock_path = dir.path("sock");
  if (sock >= 0 && sock_path.size() < sizeof address.sun_path) {
    std::copy(sock_path.begin(), sock_path.end(), address.sun_path);
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  }
  const auto found = walk(dir.path());
  if (sock >= 0) ::close(sock);
  ASSERT_TRUE(found) << found.error();
  EXPECT_EQ(*found, (std::vector<std::string>{"a/b.txt"}));
}

// The hidden-name rule covers entries beneath the root, not the root itself.
TEST(Walk, RootWhoseNameBeginsWithADotIsWalked) {
  TempDir dir;
  dir.write(".corpus/a.txt", "");
  const auto found = walk(dir.path(".corpus"));
  ASSERT_TRUE(found) << found.error();
  EXPECT_EQ(*found, (std::vector<std::string>{"a.txt"}));
}

// Each invalid byte becomes U+FFFD (EF BF BD), so the distinct files "x\xff.txt" and "x\xfe.txt"
// both appear under one address.
TEST(Walk, NamesThatAreNotUtf8BecomeReplacementCharacters) {
  TempDir dir;
  dir.write("caf\xc3\xa9.txt", "");
  dir.write("x\xff.txt", "");
  dir.write("x\xfe.txt", "");
  dir.write("d\xe9/f", "");
  const auto found = walk(dir.path());
  ASSERT_TRUE(found) << found.error();
  EXPECT_EQ(*found, (std::vector<std::string>{"caf\xc3\xa9.txt", "d\xef\xbf\xbd/f", "x\xef\xbf\xbd.txt",
                                              "x\xef\xbf\xbd.txt"}));
}

// The message is the path, ": ", then the OS error text.
TEST(Walk, MissingRootFailsWithItsPath) {
  TempDir dir;
  const auto found = walk(dir.path("gone"));
  ASSERT_FALSE(found);
  EXPECT_EQ(found.error(), dir.path("gone") + ": No such file or directory (os error 2)");
}

// Mode 0300 allows search but not reading, so the folder cannot be listed and the walk fails
// naming it.
TEST(Walk, UnlistableSubdirectoryEndsTheWalk) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may list every directory";
  TempDir dir;
  dir.write("a.txt", "");
  dir.write("private/secret.txt", "");
  ASSERT_EQ(::chmod(dir.path("private").c_str(), 0300), 0);
  const auto found = walk(dir.path());
  ASSERT_FALSE(found);
  EXPECT_EQ(found.error(), dir.path("private") + ": Permission denied (os error 13)");
}

// Mode 0400 allows listing but not search, so each entry's metadata lookup fails and its files are
// left out without an error.
TEST(Walk, UnsearchableSubdirectoryHidesItsFilesSilently) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may search every directory";
  TempDir dir;
  dir.write("a.txt", "");
  dir.write("listed/f.txt", "");
  ASSERT_EQ(::chmod(dir.path("listed").c_str(), 0400), 0);
  const auto found = walk(dir.path());
  ASSERT_TRUE(found) << found.error();
  EXPECT_EQ(*found, (std::vector<std::string>{"a.txt"}));
}

// A chain of nested folders of 250-byte names, each holding a file "f",
// built and removed through descriptors because its deep end lies beyond
// the system's path length limit.
class DeepChain {
 public:
  // Each level is reached through openat on the parent's descriptor, so no long path is ever
  // spelled out. The first failure stops the chain short, which depth() then reports.
  DeepChain(const std::string& root, int depth) {
    levels_.push_back(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (int i = 0; i < depth && levels_.back() >= 0; ++i) {
      const int parent = levels_.back();
      ::close(::openat(parent, "f", O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
      if (::mkdirat(parent, NAME.c_str(), 0700) != 0) break;
      levels_.push_back(::openat(parent, NAME.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    }
  }
  // Works from the deepest level up, so each subfolder is already empty when its parent removes
  // it. A folder is removed only when a deeper level was recorded, because that record means
  // mkdirat succeeded.
  ~DeepChain() {
    for (std::size_t i = levels_.size(); i-- > 0;) {
      if (levels_[i] < 0) continue;
      ::unlinkat(levels_[i], "f", 0);
      if (i + 1 < levels_.size()) ::unlinkat(levels_[i], NAME.c_str(), AT_REMOVEDIR);
      ::close(levels_[i]);
    }
  }
  DeepChain(const DeepChain&) = delete;
  DeepChain& operator=(const DeepChain&) = delete;

  // The first descriptor is the root, so the depth counts only the subfolders.
  [[nodiscard]] int depth() const { return static_cast<int>(levels_.size()) - 1; }
  inline static const std::string NAME = std::string(250, 'd');

 private:
  std::vector<int> levels_;
};

TEST(Walk, EntriesWhosePathIsTooLongForTheSystemAreSilentlyAbsent) {
  TempDir dir;
  const DeepChain chain(dir.path(), 20);
  ASSERT_EQ(chain.depth(), 20);
  // Every entry's metadata is read through its whole path, which the
  // system refuses from PATH_MAX bytes on (terminator included). The files
  // are compared by their depth.
  std::vector<std::size_t> expected;
  // A level-L file's path is root + L × 251 + "/f". With a 20-byte root and a PATH_MAX of 4096, 20
  // + 251L + 2 < 4096 holds up to L = 16, giving 17 expected files.
  for (std::size_t level = 0; level <= 20; ++level)
    if (dir.path().size() + level * (DeepChain::NAME.size() + 1) + 2 < PATH_MAX) expected.push_back(level);
  ASSERT_LT(expected.size(), 20u);
  std::reverse(expected.begin(), expected.end());  // "d..." sorts before "f"
  const auto found = walk(dir.path());
  ASSERT_TRUE(found) << found.error();
  std::vector<std::size_t> depths;
  // A level-L file's address holds exactly L slashes.
  for (const auto& address : *found)
    depths.push_back(static_cast<std::size_t>(std::count(address.begin(), address.end(), '/')));
  EXPECT_EQ(depths, expected);
}

// "A" (0x41) comes before "a", "a-b" before "a/b", and the two-byte "\xc3\xa9" comes last, after
// all the ASCII addresses.
TEST(SortCorpusFiles, PlainByteOrderAndStable) {
  std::vector<CorpusFile> files = {{"b"}, {"\xc3\xa9"}, {"a/b"}, {"a"}, {"a-b"}, {"x"}, {"A"}, {"x"}, {""}};
  files[5].address = "same";
  files[7].address = "same";
  sort_corpus_files(files);
  EXPECT_EQ(addresses(files), (std::vector<std::string>{"", "A", "a", "a-b", "a/b", "b", "same", "same",
                                                        "\xc3\xa9"}));
}

}  // namespace
}  // namespace sorvane
