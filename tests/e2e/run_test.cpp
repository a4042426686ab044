// The folder run through the built binary: order, selection, records,
// folder failures and a host that goes away.
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "support/e2e.hpp"

namespace sorvane::test {
namespace {

// Writes a text file with the fixed modification time.
void write_text(const TempDir& dir, std::string_view relative, std::string_view bytes) {
  set_mtime(dir.write(relative, bytes));
}

// The doc line of a text file written by write_text: its title is its name.
std::string text_doc(std::string_view address, std::string_view text, std::size_t bytes, std::string_view extension) {
  const std::size_t slash = address.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? address : address.substr(slash + 1);
  return doc_line(address, text, name, FIXED_PUBLISHED, bytes, extension);
}

// The expected standard output of a successful run with these records.
std::string stream_of(const std::vector<std::string>& records) {
  std::string out(HELLO_LINE);
  for (const auto& record : records) out += record;
  return out + std::string(DONE_LINE);
}

std::string config_text(const std::string& path, std::string_view rest = {}) {
  return "corpus = \"test\"\npath = " + json_string(path) + "\n" + std::string(rest);
}

TEST(Run, EmptyFolderGivesHelloAndDone) {
  TempDir config;
  TempDir corpus;
  const auto result = run_on_folder(config, corpus.path());
  EXPECT_EQ(result.out, stream_of({}));
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);
}

TEST(Run, RecordsComeInByteOrderOfTheAddress) {
  TempDir config;
  TempDir corpus;
  for (const char* name : {"a.txt", "B.txt", "sub/a.txt", "sub.txt", "sub-x/a.txt"}) write_text(corpus, name, "x\n");
  corpus.write("notes.bin", "\x01\x02");
  const auto result = run_on_folder(config, corpus.path());
  EXPECT_EQ(result.out, stream_of({text_doc("B.txt", "x", 2, "txt"), text_doc("a.txt", "x", 2, "txt"),
                                   skip_line("notes.bin", "no text extractor for .bin"),
                                   text_doc("sub-x/a.txt", "x", 2, "txt"), text_doc("sub.txt", "x", 2, "txt"),
                                   text_doc("sub/a.txt", "x", 2, "txt")}));
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);
}

TEST(Run, HiddenNamesLinksAndSpecialFilesLeaveNoTrace) {
  TempDir config;
  TempDir corpus;
  write_text(corpus, "a/b.txt", "hello\n");
  write_text(corpus, "a./x.txt", "dot\n");
  corpus.write("a/.cache/x.txt", "x");
  corpus.write(".notes.txt", "x");
  ASSERT_EQ(::symlink(corpus.path("a/b.txt").c_str(), corpus.path("link.txt").c_str()), 0);
  ASSERT_EQ(::symlink(corpus.path("a").c_str(), corpus.path("dir-link").c_str()), 0);
  ASSERT_EQ(::symlink("..", corpus.path("a/up").c_str()), 0);
  ASSERT_EQ(::mkfifo(corpus.path("pipe.txt").c_str(), 0600), 0);
  const auto result = run_on_folder(config, corpus.path());
  EXPECT_EQ(result.out, stream_of({text_doc("a./x.txt", "dot", 4, "txt"), text_doc("a/b.txt", "hello", 6, "txt")}));
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);
}

TEST(Run, NameThatIsNotUtf8IsAddressedLossilyAndNotFound) {
  TempDir config;
  TempDir corpus;
  write_text(corpus, "r\xe9sum\xe9.txt", "x");
  const auto result = run_on_folder(config, corpus.path());
  EXPECT_EQ(result.out, stream_of({skip_line("r\xef\xbf\xbdsum\xef\xbf\xbd.txt", "No such file or directory (os error 2)")}));
  EXPECT_EQ(result.status, 0);
}

TEST(Run, IncludeThenExcludeSelectSilently) {
  TempDir config;
  TempDir corpus;
  for (const char* name : {"a.md", "b.txt", "docs/c.md", "archive/d.md", "archive/e.txt"}) write_text(corpus, name, "x");
  struct Case {
    std::string patterns;
    std::vector<std::string> records;
  };
  const Case cases[] = {
      {"include = []\nexclude = []\n",
       {text_doc("a.md", "x", 1, "md"), text_doc("archive/d.md", "x", 1, "md"), text_doc("archive/e.txt", "x", 1, "txt"),
        text_doc("b.txt", "x", 1, "txt"), text_doc("docs/c.md", "x", 1, "md")}},
      {"include = [\"**/*.md\"]\nexclude = [\"archive/**\"]\n",
       {text_doc("a.md", "x", 1, "md"), text_doc("docs/c.md", "x", 1, "md")}},
      {"include = [\"*.txt\", \"docs/*\"]\n", {text_doc("b.txt", "x", 1, "txt"), text_doc("docs/c.md", "x", 1, "md")}},
      {"exclude = [\"**/*.md\", \"b.txt\"]\n", {text_doc("archive/e.txt", "x", 1, "txt")}},
      {"include = [\"nothing\"]\n", {}},
      {"include = [\"a.md\"]\nexclude = [\"a.md\"]\n", {}},
  };
  for (const auto& c : cases) {
    const auto result = run_adapter(write_config(config, config_text(corpus.path(), c.patterns)));
    EXPECT_EQ(result.out, stream_of(c.records)) << c.patterns;
    EXPECT_EQ(result.err, "") << c.patterns;
    EXPECT_EQ(result.status, 0) << c.patterns;
  }
}

TEST(Run, FolderFailuresWriteNothingOnStandardOutput) {
  TempDir config;
  TempDir corpus;
  const std::string file = corpus.write("plain.txt", "x");
  ASSERT_EQ(::symlink(file.c_str(), corpus.path("file-link").c_str()), 0);
  struct Case {
    std::string path_value;
    std::string err;
  };
  const Case cases[] = {
      {corpus.path("missing"), corpus.path("missing") + ": No such file or directory (os error 2)"},
      {"", ": No such file or directory (os error 2)"},
      {file, file + " is not a directory"},
      {corpus.path("file-link"), file + " is not a directory"},
      {corpus.path("plain.txt/"), corpus.path("plain.txt/") + ": Not a directory (os error 20)"},
  };
  for (const auto& c : cases) {
    const auto result = run_adapter(write_config(config, config_text(c.path_value)));
    EXPECT_EQ(result.out, "") << c.path_value;
    EXPECT_EQ(result.err, "sorvane: " + c.err + "\n") << c.path_value;
    EXPECT_EQ(result.status, 1) << c.path_value;
  }
  const auto nul = run_adapter(write_config(config, "corpus = \"c\"\npath = \"a\\u0000b\"\n"));
  EXPECT_EQ(nul.out, "");
  EXPECT_EQ(nul.err, std::string("sorvane: a\0b: file name contained an unexpected NUL byte\n", 57));
  EXPECT_EQ(nul.status, 1);
}

TEST(Run, SymbolicLinkToTheFolderIndexesItsTarget) {
  TempDir config;
  TempDir corpus;
  write_text(corpus, "real/a.txt", "hi");
  ASSERT_EQ(::symlink(corpus.path("real").c_str(), corpus.path("alias").c_str()), 0);
  const auto result = run_on_folder(config, corpus.path("alias"));
  EXPECT_EQ(result.out, stream_of({text_doc("a.txt", "hi", 2, "txt")}));
  EXPECT_EQ(result.status, 0);
}

TEST(Run, RelativePathIsResolvedAgainstTheWorkingDirectory) {
  TempDir config;
  TempDir work;
  write_text(work, "docs/a.txt", "w");
  const std::string config_path = write_config(config, config_text("docs"));
  const auto result = run_adapter(config_path, work.path());
  EXPECT_EQ(result.out, stream_of({text_doc("a.txt", "w", 1, "txt")}));
  EXPECT_EQ(result.status, 0);
}

TEST(Run, UnlistableSubdirectoryEndsTheRunAfterHello) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may list every directory";
  TempDir config;
  TempDir corpus;
  write_text(corpus, "a.txt", "x");
  corpus.write("private/b.txt", "x");
  ASSERT_EQ(::chmod(corpus.path("private").c_str(), 0300), 0);
  const auto result = run_on_folder(config, corpus.path());
  EXPECT_EQ(result.out, std::string(HELLO_LINE));
  EXPECT_EQ(result.err, "sorvane: " + corpus.path("private") + ": Permission denied (os error 13)\n");
  EXPECT_EQ(result.status, 1);
}

struct Spawned {
  std::string first_line;
  std::string err;
  int status = -1;
};

// Starts the binary with `args` and standard output on a pipe; reads the
// first line (when `read_first_line`), closes the read end, and collects
// standard error and the exit status.
Spawned run_and_hang_up(const std::vector<std::string>& args, bool read_first_line) {
  const test::Started started = test::start_binary(args, std::nullopt, {}, read_first_line);
  Spawned spawned;
  if (read_first_line) {
    char c;
    while (::read(started.out, &c, 1) == 1) {
      spawned.first_line.push_back(c);
      if (c == '\n') break;
    }
    ::close(started.out);
  }
  spawned.err = read_to_end(started.err);
  spawned.status = wait_for_exit(started.pid);
  return spawned;
}

TEST(Run, HostClosingThePipeAfterHelloEndsTheRunWithBrokenPipe) {
  TempDir config;
  TempDir corpus;
  // More output than a pipe holds, so the adapter is still writing when the
  // host hangs up.
  for (int i = 0; i < 40; ++i) write_text(corpus, "f" + std::to_string(100 + i) + ".txt", std::string(8000, 'w'));
  const std::string config_path = write_config(config, config_text(corpus.path()));
  const auto spawned = run_and_hang_up({"--morvek-interface", "1", "--config", config_path}, true);
  EXPECT_EQ(spawned.first_line, std::string(HELLO_LINE));
  EXPECT_EQ(spawned.err, "sorvane: Broken pipe (os error 32)\n");
  EXPECT_EQ(spawned.status, 1);
}

TEST(Run, VersionAnswerToAClosedPipeFails) {
  const auto spawned = run_and_hang_up({"--morvek-interface"}, false);
  EXPECT_EQ(spawned.err, "sorvane: Broken pipe (os error 32)\n");
  EXPECT_EQ(spawned.status, 1);
}

// Runs the binary with `args` and standard output on a pipe. Once the
// first record has begun to arrive, which is after the walk, `swap` runs;
// then the rest is read. Gives up (and kills the binary) when nothing comes
// for 30 seconds, so a run that hangs fails the test instead of blocking it.
RunResult run_with_swap(const std::vector<std::string>& args, const std::function<void()>& swap) {
  RunResult result;
  const test::Started started = test::start_binary(args);
  bool swapped = false;
  char buffer[4096];
  for (;;) {
    pollfd ready{started.out, POLLIN, 0};
    if (::poll(&ready, 1, 30000) <= 0) {
      ::kill(started.pid, SIGKILL);
      ADD_FAILURE() << "no output for 30 seconds";
      break;
    }
    // One byte at a time until the swap, so as not to take more of the
    // first record than its first byte.
    const ssize_t got = ::read(started.out, buffer, swapped ? sizeof buffer : 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    result.out.append(buffer, static_cast<std::size_t>(got));
    if (!swapped && result.out.size() > HELLO_LINE.size()) {
      swap();
      swapped = true;
    }
  }
  ::close(started.out);
  result.err = read_to_end(started.err);
  result.status = wait_for_exit(started.pid);
  return result;
}

TEST(Run, FilesSwappedAfterTheWalkCannotBlockOrFloodTheRun) {
  TempDir config;
  TempDir corpus;
  // The first record is far larger than a pipe holds: while the test reads
  // only its first byte the adapter cannot finish writing it, so it has not
  // yet opened any later file when they are swapped for a FIFO without a
  // writer or a link to an endless device.
  const std::string big(1 << 20, 'w');
  write_text(corpus, "a.txt", big);
  const std::vector<std::string> swapped = {"b.docx", "c.pdf", "d.txt", "e.html", "f.md"};
  for (const std::string& name : swapped) corpus.write(name, "x");
  write_text(corpus, "g.txt", "after");
  const std::string config_path = write_config(config, config_text(corpus.path()));
  const auto result = run_with_swap({"--morvek-interface", "1", "--config", config_path}, [&] {
    for (const std::string& name : swapped) ::unlink(corpus.path(name).c_str());
    ASSERT_EQ(::mkfifo(corpus.path("b.docx").c_str(), 0600), 0);
    ASSERT_EQ(::symlink("/dev/zero", corpus.path("c.pdf").c_str()), 0);
    ASSERT_EQ(::symlink("/dev/zero", corpus.path("d.txt").c_str()), 0);
    ASSERT_EQ(::mkfifo(corpus.path("e.html").c_str(), 0600), 0);
    ASSERT_EQ(::symlink(corpus.path("g.txt").c_str(), corpus.path("f.md").c_str()), 0);
  });
  const std::string loop = "Too many levels of symbolic links (os error 40)";
  // The big first record is compared apart, so that a failure shows the rest.
  const std::string first = std::string(HELLO_LINE) + text_doc("a.txt", big, big.size(), "txt");
  ASSERT_TRUE(result.out.starts_with(first)) << result.out.substr(0, 300);
  EXPECT_EQ(result.out.substr(first.size()),
            skip_line("b.docx", "not a regular file") +
                skip_line("c.pdf", "the PDF could not be read: PDF error: IO error: " + loop) + skip_line("d.txt", loop) +
                skip_line("e.html", "not a regular file") + skip_line("f.md", loop) +
                text_doc("g.txt", "after", 5, "txt") + std::string(DONE_LINE));
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);
}

}  // namespace
}  // namespace sorvane::test
