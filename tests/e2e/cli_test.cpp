// The command line, the version answer and configuration failures, run
// through the built binary.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/e2e.hpp"

namespace sorvane::test {
namespace {

// This is the usage text for argv0 "adapter". The shape tests pass that name so that they can
// compare against this one string.
const std::string kUsage = "sorvane: usage: adapter --morvek-interface [1 --config <file>]\n";

TEST(Cli, VersionQuestionPrintsTheVersionOnly) {
  // The flag alone asks for the version: only "1" goes to standard output, and the exit status is
  // 0.
  const auto result = run_binary({"--morvek-interface"});
  EXPECT_EQ(result.out, "1\n");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);
}

TEST(Cli, UsageNameComesFromTheProgramPath) {
  struct Case {
    std::string argv0;
    std::string name;
  };
  // The usage name is the last path component, with a trailing slash or "." removed, so "bin/"
  // gives "bin" and "a/." gives "a". When no component is left, as with "/", "." or "tools/..",
  // the name falls back to "adapter" rather than the parent directory.
  const Case cases[] = {{"/usr/local/bin/sorvane", "sorvane"}, {"./run", "run"}, {"bin/", "bin"}, {"a/.", "a"},
                        {"/", "adapter"},  {".", "adapter"},  {"tools/..", "adapter"},  {"", "adapter"}};
  for (const auto& c : cases) {
    // No arguments at all is a wrong shape, so each case prints usage under its own name.
    const auto result = run_binary({}, c.argv0);
    EXPECT_EQ(result.out, "") << c.argv0;
    EXPECT_EQ(result.err, "sorvane: usage: " + c.name + " --morvek-interface [1 --config <file>]\n") << c.argv0;
    EXPECT_EQ(result.status, 1) << c.argv0;
  }
}

TEST(Cli, WrongShapesGiveUsageWithNothingOnStandardOutput) {
  // The shapes are a missing --config, a flag with no value, the right pairs in the wrong order, a
  // flag with the wrong case, and one argument too many.
  const std::vector<std::vector<std::string>> shapes = {
      {"--morvek-interface", "1"},
      {"--morvek-interface", "1", "--config"},
      {"--config", "c.toml", "--morvek-interface", "1"},
      {"--morvek-interface", "1", "--Config", "c.toml"},
      {"--morvek-interface", "1", "--config", "c.toml", "x"},
  };
  for (const auto& shape : shapes) {
    const auto result = run_binary(shape, "adapter");
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, kUsage);
    EXPECT_EQ(result.status, 1);
  }
}

TEST(Cli, VersionsBeforeTheConfigurationIsRead) {
  TempDir dir;
  const std::string missing = dir.path("missing.toml");
  const std::string read_error = "sorvane: " + missing + ": No such file or directory (os error 2)\n";
  struct Case {
    std::string version;
    std::string err;
  };
  // "1", "1.0" and "1." are accepted, since they go on to fail only on the missing file. "01",
  // "10", "" and "2.0" are refused before the configuration is read, and each refusal echoes the
  // asked version as given.
  const Case cases[] = {
      {"1", read_error},
      {"1.0", read_error},
      {"1.", read_error},
      {"01", "sorvane: asked for protocol 01; this adapter speaks 1\n"},
      {"10", "sorvane: asked for protocol 10; this adapter speaks 1\n"},
      {"", "sorvane: asked for protocol ; this adapter speaks 1\n"},
      {"2.0", "sorvane: asked for protocol 2.0; this adapter speaks 1\n"},
  };
  for (const auto& c : cases) {
    const auto result = run_binary({"--morvek-interface", c.version, "--config", missing});
    EXPECT_EQ(result.out, "") << c.version;
    EXPECT_EQ(result.err, c.err) << c.version;
    EXPECT_EQ(result.status, 1) << c.version;
  }
}

// Runs the adapter on a configuration holding `toml`; expects failure with
// `message` (where CONFIG stands for the configuration path) and nothing
// on standard output.
void expect_config_failure(std::string_view toml, const std::string& message) {
  TempDir dir;
  const std::string config = write_config(dir, toml);
  std::string expected = message;
  // Only the first "CONFIG" is replaced, then the adapter adds its "sorvane: " prefix and a final
  // line feed.
  if (const auto at = expected.find("CONFIG"); at != std::string::npos) expected.replace(at, 6, config);
  const auto result = run_adapter(config);
  EXPECT_EQ(result.out, "") << toml;
  EXPECT_EQ(result.err, "sorvane: " + expected + "\n") << toml;
  EXPECT_EQ(result.status, 1) << toml;
}

TEST(Cli, ConfigurationFailures) {
  expect_config_failure("", "CONFIG: no `corpus`");
  expect_config_failure("[corpus]\npath = \".\"\n", "CONFIG: no `corpus`");
  expect_config_failure("corpus = \"c\"\n", "this corpus needs a `path`");
  expect_config_failure("corpus = \"c\"\npath = \".\"\ninclude = \"*.md\"\n",
                        "`include` is \"*.md\", and is a list of strings");
  expect_config_failure("corpus = \"c\"\npath = \".\"\nexclude = [\"a\", 3]\n", "`exclude` holds 3, and holds strings");
  expect_config_failure(std::string("\xFF\xFE" "c\0", 4), "CONFIG: stream did not contain valid UTF-8");
  // Through the binary, the parser's own description line is checked word for word, where the unit
  // test checks only its shape.
  expect_config_failure(
      "\xEF\xBB\xBF" "a = = 1",
      "CONFIG: TOML parse error at line 1, column 5\n  |\n1 | a = = 1\n  |     ^\n"
      "Error while parsing value: could not determine value type\n");
}

TEST(Cli, ConfigurationPathThatIsADirectory) {
  TempDir dir;
  const auto result = run_adapter(dir.path());
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "sorvane: " + dir.path() + ": Is a directory (os error 21)\n");
  EXPECT_EQ(result.status, 1);
}

TEST(Cli, RelativeConfigurationPathIsTakenFromTheWorkingDirectory) {
  TempDir dir;
  dir.mkdir("corpus");
  write_config(dir, "corpus = \"c\"\npath = \"corpus\"\n");
  // The working directory is the temporary one, so both "config.toml" and the corpus `path`
  // resolve inside it. The empty corpus then yields only the opening and closing lines, with exit
  // status 0.
  const auto result = run_binary({"--morvek-interface", "1", "--config", "config.toml"}, std::nullopt, dir.path());
  EXPECT_EQ(result.out, std::string(HELLO_LINE) + std::string(DONE_LINE));
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);
}

}  // namespace
}  // namespace sorvane::test
