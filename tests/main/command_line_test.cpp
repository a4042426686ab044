#include "main/command_line.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace sorvane {
namespace {

// Trailing slashes and "." components are skipped. A path whose last meaningful part is ".." or
// missing falls back to "adapter". Invalid bytes are shown as U+FFFD, and "x/../y" still gives
// "y".
TEST(UsageName, LastMeaningfulComponentOfTheProgramPath) {
  struct Case {
    std::optional<std::string_view> argv0;
    std::string name;
  };
  const Case cases[] = {
      {"/usr/local/bin/sorvane", "sorvane"},
      {"./run", "run"},
      {"bin/", "bin"},
      {"a/.", "a"},
      {"a//b//", "b"},
      {"/", "adapter"},
      {".", "adapter"},
      {"tools/..", "adapter"},
      {"..", "adapter"},
      {"", "adapter"},
      {std::nullopt, "adapter"},
      {"x/../y", "y"},
      {"dir/na\xffme", "na\xef\xbf\xbdme"},
  };
  for (const auto& c : cases) EXPECT_EQ(usage_name(c.argv0), c.name) << c.argv0.value_or("(none)");
}

// Returning "(not failed)" makes an unexpected success show up in the compared string.
std::string failure_of(const std::vector<std::string>& arguments) {
  const auto outcome = parse_command_line("/bin/adapter", arguments);
  const auto* failed = std::get_if<FailedOutcome>(&outcome);
  return failed ? failed->message : "(not failed)";
}

// Only the text before the first dot must be exactly "1". So "1.x" and "1." pass, while "10", "01"
// and " 1" fail.
TEST(ParseCommandLine, VersionIsCheckedOnTheTextBeforeTheFirstDot) {
  for (const char* accepted : {"1", "1.0", "1.", "1.7.2", "1.x"}) {
    const auto outcome = parse_command_line("x", {"--morvek-interface", accepted, "--config", "c.toml"});
    const auto* run = std::get_if<RunOutcome>(&outcome);
    ASSERT_NE(run, nullptr) << accepted;
    EXPECT_EQ(run->config_path, "c.toml");
  }
  for (const char* refused : {"01", "10", "+1", "2", "2.0", ".1", "", " 1", "1 ", "1\xff", "1\xff.0"}) {
    // The message shows an invalid byte as the UTF-8 of U+FFFD.
    const std::string shown = std::string(refused) == "1\xff"     ? "1\xef\xbf\xbd"
                              : std::string(refused) == "1\xff.0" ? "1\xef\xbf\xbd.0"
                                                                  : refused;
    EXPECT_EQ(failure_of({"--morvek-interface", refused, "--config", "c.toml"}),
              "asked for protocol " + shown + "; this adapter speaks 1")
        << refused;
  }
}

// Options are case-sensitive and fixed in order. They take no "=" form, and nothing may follow the
// config path.
TEST(ParseCommandLine, EveryOtherShapeIsAUsageError) {
  const std::string usage = "usage: adapter --morvek-interface [1 --config <file>]";
  const std::vector<std::vector<std::string>> shapes = {
      {},
      {"--morvek-interface", "1"},
      {"--morvek-interface", "1", "--config"},
      {"--config", "c.toml", "--morvek-interface", "1"},
      {"--MORVEK-INTERFACE", "1", "--config", "c.toml"},
      {"--morvek-interface", "1", "--CONFIG", "c.toml"},
      {"--morvek-interface=1", "--config", "c.toml"},
      {"--morvek-interface", "1", "--config", "c.toml", "extra"},
      {"--morvek-interface "},
      {"-morvek-interface"},
      {"--config"},
  };
  for (const auto& shape : shapes) EXPECT_EQ(failure_of(shape), usage) << shape.size();
  // Even without an argv[0], the usage text names "adapter".
  const auto outcome = parse_command_line(std::nullopt, {});
  EXPECT_EQ(std::get<FailedOutcome>(outcome).message, usage);
}

}  // namespace
}  // namespace sorvane
