/*
 * Turns the adapter's arguments into one of three outcomes: a run with a config file, an answered
 * version query, or a failure carrying a message. The run form is the interface flag, a version
 * whose major part equals INTERFACE_VERSION, "--config" and a file; the flag alone prints the
 * version on stdout. fatal_exit writes one prefixed line to stderr and ends the process.
 */
#include "main/command_line.hpp"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "protocol/protocol.hpp"
#include "sys/sys.hpp"
#include "utf8/utf8.hpp"

namespace sorvane {

namespace {

constexpr std::string_view INTERFACE_FLAG = "--morvek-interface";
constexpr std::string_view CONFIG_OPTION = "--config";

std::string usage_message(std::optional<std::string_view> argv0) {
  const std::string version = std::to_string(INTERFACE_VERSION);
  return "usage: " + usage_name(argv0) + " " + std::string(INTERFACE_FLAG) + " [" + version + " --config <file>]";
}

}  // namespace

// Takes the last path component that is neither empty nor ".": "/usr/bin/" gives "bin", while "./"
// and "a/.." give "adapter".
std::string usage_name(std::optional<std::string_view> argv0) {
  if (!argv0) return "adapter";
  std::string_view last;
  std::string_view rest = *argv0;
  while (true) {
    const std::size_t slash = rest.find('/');
    const std::string_view component = rest.substr(0, slash);
    if (!component.empty() && component != ".") last = component;
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  if (last.empty() || last == "..") return "adapter";
  return utf8::decode_lossy(last);
}

CommandLineOutcome parse_command_line(std::optional<std::string_view> argv0, const std::vector<std::string>& arguments) {
  const std::string version = std::to_string(INTERFACE_VERSION);
  // The four arguments must come in exactly this order; any other shape ends in the usage message.
  if (arguments.size() == 4 && arguments[0] == INTERFACE_FLAG && arguments[2] == CONFIG_OPTION) {
    const std::string& requested = arguments[1];
    // Only the text before the first dot counts: "1", "1.0" and "1." speak
    // this protocol; "01" and "10" do not. A version that is not UTF-8
    // matches nothing.
    const std::string_view major = std::string_view(requested).substr(0, requested.find('.'));
    if (major == version && utf8::is_valid(requested)) return RunOutcome{arguments[3]};
    return FailedOutcome{"asked for protocol " + utf8::decode_lossy(requested) + "; this adapter speaks " + version};
  }
  if (arguments.size() == 1 && arguments[0] == INTERFACE_FLAG) {
    // A failed write to stdout becomes a failure carrying the OS error text, not an answered
    // outcome.
    const int error = sys::write_all(STDOUT_FILENO, version + "\n");
    if (error != 0) return FailedOutcome{sys::os_error_text(error)};
    return AnsweredOutcome{};
  }
  return FailedOutcome{usage_message(argv0)};
}

void fatal_exit(std::string_view message) {
  (void)std::fflush(stdout);
  std::string line;
  line.reserve(PROGRAM_NAME.size() + 2 + message.size() + 1);
  line.append(PROGRAM_NAME);
  line.append(": ");
  line.append(message);
  line.push_back('\n');
  (void)sys::write_all(STDERR_FILENO, line);
  std::_Exit(1);
}

}  // namespace sorvane
