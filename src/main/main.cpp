// Program entry: ignore the broken-pipe signal so that a host that goes
// away turns into a write error, examine the arguments, and run the corpus;
// every failure leaves through fatal_exit.
#include <csignal>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "main/command_line.hpp"
#include "main/run.hpp"

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  try {
    std::optional<std::string_view> argv0;
    if (argc > 0 && argv[0] != nullptr) argv0 = argv[0];
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);

    const auto outcome = sorvane::parse_command_line(argv0, arguments);
    if (const auto* failed = std::get_if<sorvane::FailedOutcome>(&outcome)) sorvane::fatal_exit(failed->message);
    if (std::holds_alternative<sorvane::AnsweredOutcome>(outcome)) return 0;

    const auto& run = std::get<sorvane::RunOutcome>(outcome);
    if (auto result = sorvane::run_corpus(run.config_path); !result) sorvane::fatal_exit(result.error());
    return 0;
  } catch (const std::exception& error) {
    sorvane::fatal_exit(error.what());
  } catch (...) {
    sorvane::fatal_exit("unexpected internal failure");
  }
}
