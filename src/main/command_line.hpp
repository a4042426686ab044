// The command line and the way the program ends. The host starts the
// adapter with "--morvek-interface" V "--config" FILE, or asks only for the
// protocol version with "--morvek-interface" alone; this module decides from
// the arguments alone whether to answer, refuse or run, and owns the single
// fatal exit path. It reads no file and no environment.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace sorvane {

// The name that prefixes every fatal message.
inline constexpr std::string_view PROGRAM_NAME = "sorvane";

// Examining the arguments leads to one of three outcomes.
struct RunOutcome {
  std::string config_path;  // the fourth argument, unchanged
};
struct AnsweredOutcome {};  // the version line is on standard output
struct FailedOutcome {
  std::string message;  // without the program-name prefix
};
using CommandLineOutcome = std::variant<RunOutcome, AnsweredOutcome, FailedOutcome>;

// The name the usage line shows for the program path `argv0` (absent when
// the argument vector is empty): its last component once empty and "."
// components are dropped, shown lossily as UTF-8; "adapter" when nothing
// is left or the last component is "..".
[[nodiscard]] std::string usage_name(std::optional<std::string_view> argv0);

// Decides what the arguments after the program name ask for. Only the
// version question writes anything (the line "1" on standard output); if
// that write fails the outcome is failed with the system's error text.
// Refusals carry the usage or version-mismatch message.
[[nodiscard]] CommandLineOutcome parse_command_line(std::optional<std::string_view> argv0,
                                                    const std::vector<std::string>& arguments);

// Ends the process with status 1 after writing "sorvane: {message}" and a
// line feed to standard error. Nothing is pending on standard output (every
// message is handed to the system whole); stdio's buffer is flushed anyway
// and a failure of that is ignored.
[[noreturn]] void fatal_exit(std::string_view message);

}  // namespace sorvane
