// The generated tables in src/font/tables must be what tools/gen_font_tables.py
// makes of tools/data; a stale table fails here.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

TEST(FontTablesTest, GeneratedTablesAreCurrent) {
  const std::filesystem::path root = std::filesystem::path(__FILE__).parent_path().parent_path().parent_path();
  const std::filesystem::path generator = root / "tools" / "gen_font_tables.py";
  if (!std::filesystem::exists(generator)) GTEST_SKIP() << "source tree not available";
  if (std::system("python3 --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "python3 not available";
  const std::string command = "python3 '" + generator.string() + "' --check";
  EXPECT_EQ(std::system(command.c_str()), 0) << "regenerate with tools/gen_font_tables.py";
}

}  // namespace
