// Files that exceed what the machine can hold, or the process's ceiling on
// memory, fail alone: the run writes a skip record for them and goes on
// with the next file.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/e2e.hpp"
#include "support/zip_writer.hpp"

namespace sorvane::test {
namespace {

// The whole content of the file at `path` (empty when it cannot be read).
std::string file_content(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  return fd < 0 ? std::string() : read_to_end(fd);
}

TEST(Limits, FileLargerThanMemoryIsSkippedAndTheRunGoesOn) {
#ifdef __SANITIZE_ADDRESS__
  // AddressSanitizer's allocator reports the failed allocation itself.
  GTEST_SKIP() << "not meaningful under AddressSanitizer";
#endif
  TempDir corpus;
  TempDir config;
  // A sparse file of 8 TiB takes no disk space but cannot be read into memory.
  const std::string big = corpus.write("big.txt", "");
  if (::truncate(big.c_str(), 8LL << 40) != 0) GTEST_SKIP() << "no sparse files of that size here";
  corpus.write("small.txt", "small");
  const RunResult r = run_on_folder(config, corpus.path());
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  const auto lines = lines_of(r.out);
  ASSERT_EQ(lines.size(), 4u) << r.out;
  EXPECT_EQ(lines[1], "{\"t\":\"skip\",\"address\":\"big.txt\",\"reason\":\"Cannot allocate memory (os error 12)\"}");
  EXPECT_TRUE(lines[2].starts_with("{\"t\":\"doc\",\"address\":\"small.txt\",\"text\":\"small\""));
}

// Runs the adapter over `corpus` with its data segment already limited to
// `bytes` (the adapter keeps a limit lower than its own ceiling), standard
// error into a file; returns standard output and the status.
RunResult run_with_data_limit(const TempDir& config, const std::string& corpus, rlim_t bytes) {
  const std::string config_path = write_config(config, "corpus = \"c\"\npath = " + json_string(corpus) + "\n");
  const std::string out_path = config.path("out");
  const std::string err_path = config.path("err");
  RunResult result;
  const pid_t pid = ::fork();
  if (pid == 0) {
    const rlimit limit{bytes, bytes};
    const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0 || err < 0 || ::setrlimit(RLIMIT_DATA, &limit) != 0) ::_exit(126);
    ::dup2(out, 1);
    ::dup2(err, 2);
    ::execl(SORVANE_BINARY, SORVANE_BINARY, "--morvek-interface", "1", "--config", config_path.c_str(),
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  result.status = wait_for_exit(pid);
  result.out = file_content(out_path);
  result.err = file_content(err_path);
  return result;
}

TEST(Limits, AllocationsPastTheDataLimitFailAloneInEveryRoute) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "AddressSanitizer's shadow memory counts against the limit";
#endif
  TempDir corpus;
  TempDir config;
  // Under a limit of 64 MB: a text file of 100 MB, a word-processing
  // document whose one paragraph holds 100 MB of text (from a file of a
  // hundred kilobytes), a PDF of 100 MB, and a small file after them.
  const std::string big = corpus.write("a-big.txt", "");
  ASSERT_EQ(::truncate(big.c_str(), 100 << 20), 0);
  corpus.write("b-big-text.docx",
               make_zip({{.name = "word/document.xml", .content = "<w:p><w:t>" + std::string(100 << 20, 'a') + "</w:t></w:p>"}}));
  // A PDF of 100 MB, most of it zeros after its header.
  const std::string big_pdf = corpus.write("b-big.pdf", "%PDF-1.4\n");
  ASSERT_EQ(::truncate(big_pdf.c_str(), 100 << 20), 0);
  corpus.write("c-small.txt", "small");
  const RunResult r = run_with_data_limit(config, corpus.path(), 64 << 20);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  const auto lines = lines_of(r.out);
  ASSERT_EQ(lines.size(), 6u) << r.out.substr(0, 2000);
  const std::string no_memory = "Cannot allocate memory (os error 12)";
  EXPECT_EQ(lines[1] + "\n", skip_line("a-big.txt", no_memory));
  EXPECT_EQ(lines[2] + "\n", skip_line("b-big-text.docx", no_memory));
  EXPECT_EQ(lines[3] + "\n", skip_line("b-big.pdf", no_memory));
  EXPECT_TRUE(lines[4].starts_with("{\"t\":\"doc\",\"address\":\"c-small.txt\",\"text\":\"small\"")) << lines[3];
}

}  // namespace
}  // namespace sorvane::test
