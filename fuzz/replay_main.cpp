// Runs a fuzz target over saved inputs, without a fuzzing engine: every
// argument is a file or a folder whose files (recursively, in name order)
// are each passed to LLVMFuzzerTestOneInput once. While a target runs, its
// standard output and standard error go to a scratch file, and anything it
// writes there is a failure; so is an input that runs longer than
// SORVANE_REPLAY_TIMEOUT seconds (default 10).
#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "sys/sys.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" void __sanitizer_set_death_callback(void (*callback)()) __attribute__((weak));

namespace {

int saved_stderr = 2;
int capture = -1;
std::string current;  // the input being run

void say(const std::string& text) {
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t n = ::write(saved_stderr, text.data() + done, text.size() - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

// Copies what the target wrote so far to the real standard error.
void show_capture() {
  char buffer[4096];
  for (off_t at = 0;;) {
    const ssize_t n = ::pread(capture, buffer, sizeof buffer, at);
    if (n <= 0) break;
    say(std::string(buffer, static_cast<std::size_t>(n)));
    at += n;
  }
}

// A sanitizer's report goes where the target's output goes; it is copied
// out before the process ends.
void on_death() {
  show_capture();
  say("replay: failed on " + current + "\n");
}

extern "C" void on_signal(int signal_number) {
  show_capture();
  say(std::string("replay: ") + (signal_number == SIGALRM ? "timeout" : "abort") + " on " + current + "\n");
  std::_Exit(1);
}

void collect(const std::filesystem::path& path, std::vector<std::filesystem::path>& files) {
  if (!std::filesystem::is_directory(path)) {
    files.push_back(path);
    return;
  }
  for (const auto& entry : std::filesystem::recursive_directory_iterator(path)) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::filesystem::path> files;
  for (int i = 1; i < argc; ++i) collect(argv[i], files);
  std::sort(files.begin(), files.end());
  const char* timeout_text = std::getenv("SORVANE_REPLAY_TIMEOUT");
  const unsigned timeout = timeout_text != nullptr ? static_cast<unsigned>(std::atoi(timeout_text)) : 10;

  saved_stderr = ::dup(2);
  FILE* scratch = std::tmpfile();
  if (saved_stderr < 0 || scratch == nullptr) return 2;
  capture = ::fileno(scratch);
  std::fflush(stdout);
  if (::dup2(capture, 1) < 0 || ::dup2(capture, 2) < 0) return 2;
  if (__sanitizer_set_death_callback != nullptr) __sanitizer_set_death_callback(on_death);
  std::signal(SIGABRT, on_signal);
  std::signal(SIGALRM, on_signal);

  for (const auto& file : files) {
    current = file.string();
    const auto input = sorvane::sys::read_whole_file(current);
    if (!input) {
      say("replay: cannot read " + current + ": " + input.error() + "\n");
      return 2;
    }
    const std::string& data = *input;
    ::alarm(timeout);
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
    ::alarm(0);
    std::fflush(stdout);
    std::fflush(stderr);
    struct stat info {};
    if (::fstat(capture, &info) == 0 && info.st_size > 0) {
      show_capture();
      say("replay: output written while running " + current + "\n");
      return 1;
    }
  }
  // Leak reports come at exit, for all inputs together, on the real
  // standard error; by then the globals that on_death reads are gone.
  ::dup2(saved_stderr, 2);
  if (__sanitizer_set_death_callback != nullptr) __sanitizer_set_death_callback(nullptr);
  say("replay: " + std::to_string(files.size()) + " inputs\n");
  return files.empty() ? 1 : 0;
}
