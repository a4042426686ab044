// Program entry: ignore the broken-pipe signal so that a host that goes
// away turns into a write error, set the ceiling on memory, examine the
// arguments, and run the corpus; every failure leaves through fatal_exit.
#include <csignal>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "main/command_line.hpp"
#include "main/run.hpp"
#include "sys/sys.hpp"

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  // With memory overcommitted, running out of it ends the whole process at
  // the system's hands, never as a failed allocation. A ceiling on the data
  // segment below the machine's memory turns a document that wants too much
  // into std::bad_alloc, which its extractor reports as a skip. The limit
  // covers heap and private writable mappings only, not the address space:
  // libraries may reserve address space they never use. AddressSanitizer
  // maps terabytes of shadow memory that the limit would count, so a
  // sanitizer build goes without.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  if (const std::uint64_t physical = sorvane::sys::physical_memory(); physical != 0) {
    (void)sorvane::sys::limit_memory(sorvane::sys::memory_ceiling(physical));
  }
  sorvane::sys::prepare_heap();
#endif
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
