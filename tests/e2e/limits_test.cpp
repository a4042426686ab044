// Files that exceed what the machine can hold fail alone: the run writes a
// skip record for them and goes on with the next file.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/e2e.hpp"

namespace sorvane::test {
namespace {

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

}  // namespace
}  // namespace sorvane::test
