// The generated tables in src/font/tables must be what tools/gen_font_tables.py
// makes of tools/data; a stale table fails here.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// The source tree: the first of this file's own folder's ancestors, or the
// working folder's, that holds the generator. __FILE__ may be relative to the
// build folder (compiler caches rewrite it so), and tests run below that.
std::filesystem::path source_root() {
  const std::filesystem::path starts[] = {std::filesystem::path(__FILE__).parent_path(),
                                          std::filesystem::current_path()};
  for (std::filesystem::path dir : starts) {
    for (int up = 0; up < 6 && !dir.empty(); ++up, dir = dir.parent_path()) {
      if (std::filesystem::exists(dir / "tools" / "gen_font_tables.py")) return dir;
      if (!dir.has_parent_path() || dir.parent_path() == dir) break;
    }
  }
  return {};
}

TEST(FontTablesTest, GeneratedTablesAreCurrent) {
  const std::filesystem::path root = source_root();
  if (root.empty()) GTEST_SKIP() << "source tree not available";
  if (std::system("python3 --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "python3 not available";
  const std::string command = "python3 '" + (root / "tools" / "gen_font_tables.py").string() + "' --check";
  EXPECT_EQ(std::system(command.c_str()), 0) << "regenerate with tools/gen_font_tables.py";
}

}  // namespace
